<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>Usage</name>
    <message>
        <source>Draw the windows at this device pixel ratio: 1, or 2 for the @2x pictures as high-density screens show them</source>
        <translation>Рисовать окна с этим соотношением пикселей устройства: 1 или 2 — для картинок @2x, как их показывают экраны высокой плотности</translation>
    </message>
    <message>
        <source>Check a branding folder as launchers do at start and draw a preview of the windows with it</source>
        <translation>Проверить папку оформления так, как это делают программы запуска при старте, и нарисовать превью окон с ним</translation>
    </message>
    <message>
        <source>The folder holds skin.png, dialog_skin.png, the buttons&apos; play_, fullcheck_, exit_, close_ and options_ pictures (_normal, _hover, _down) and icon.png, each with its @2x form, at the built-in pictures&apos; sizes; any it lacks stay built in. updater.ini&apos;s [branding] Title and EntryName name the window and the menu entry.</source>
        <translation>Папка содержит skin.png, dialog_skin.png, картинки кнопок play_, fullcheck_, exit_, close_ и options_ (_normal, _hover, _down) и icon.png, каждую вместе с формой @2x, размером со встроенные картинки; недостающие остаются встроенными. Title и EntryName в разделе [branding] файла updater.ini задают заголовок окна и имя пункта меню.</translation>
    </message>
    <message>
        <source>The folder players get as branding/ beside the launcher</source>
        <translation>Папка, которую игроки получают как branding/ рядом с программой запуска</translation>
    </message>
    <message>
        <source>Where the preview PNG of the main window and the options dialog goes</source>
        <translation>Куда записать превью PNG главного окна и окна настроек</translation>
    </message>
    <message>
        <source>Fail instead of publishing when a player on the previous release would download more than N bytes</source>
        <translation>Завершиться ошибкой вместо публикации, если игрок с предыдущим выпуском скачал бы больше N байт</translation>
    </message>
    <message>
        <source>Publish a file link inside GAME_DIR as the file it names (links leading outside are always refused)</source>
        <translation>Публиковать ссылку на файл внутри GAME_DIR как сам этот файл (ссылки наружу отвергаются всегда)</translation>
    </message>
    <message>
        <source>Publish files the launcher writes on players' machines (system/Option.ini), replacing their settings</source>
        <translation>Публиковать файлы, которые программа запуска пишет у игроков (system/Option.ini), заменяя их настройки</translation>
    </message>
    <message>
        <source>Read every file for its CRC-32, even one whose size and time match the last build's (OUT_DIR/.orvane-scan)</source>
        <translation>Читать каждый файл ради его CRC-32, даже если размер и время изменения совпадают с записанными прошлой сборкой (OUT_DIR/.orvane-scan)</translation>
    </message>
    <message>
        <source>Builds, checks and pushes the update folder that Orvane launchers download from.
Exit codes: 0 ok, 1 problems found or failure, 2 usage.</source>
        <translation>Собирает, проверяет и отправляет папку обновлений, из которой загружают программы запуска Orvane.
Коды выхода: 0 — всё в порядке, 1 — найдены проблемы или сбой, 2 — неверный вызов.</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>Вызов</translation>
    </message>
    <message>
        <source>OPTIONS</source>
        <translation>ПАРАМЕТРЫ</translation>
    </message>
    <message>
        <source>SUBCOMMAND</source>
        <translation>КОМАНДА</translation>
    </message>
    <message>
        <source>Positionals</source>
        <translation>Аргументы</translation>
    </message>
    <message>
        <source>REQUIRED</source>
        <translation>НУЖЕН</translation>
    </message>
    <message>
        <source>Needs</source>
        <translation>Требует</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Subcommands</source>
        <translation>Команды</translation>
    </message>
    <message>
        <source>Print this help message and exit</source>
        <translation>Показать эту справку и выйти</translation>
    </message>
    <message>
        <source>Display program version information and exit</source>
        <translation>Показать версию программы и выйти</translation>
    </message>
    <message>
        <source>Print errors only</source>
        <translation>Выводить только ошибки</translation>
    </message>
    <message>
        <source>auto: a bar on a terminal, lines otherwise; bar, lines or none as named</source>
        <translation>auto: полоса в терминале, иначе строки; bar, lines или none — как названо</translation>
    </message>
    <message>
        <source>Pack every file of GAME_DIR into OUT_DIR and write OUT_DIR/updates.lst</source>
        <translation>Упаковать каждый файл GAME_DIR в OUT_DIR и записать OUT_DIR/updates.lst</translation>
    </message>
    <message>
        <source>The game folder as players should have it</source>
        <translation>Папка игры в том виде, в каком она должна быть у игроков</translation>
    </message>
    <message>
        <source>The update folder to serve (created when missing), outside GAME_DIR</source>
        <translation>Папка обновлений для раздачи (создаётся, если её нет), вне GAME_DIR</translation>
    </message>
    <message>
        <source>Files checked at every start (flag c), a glob on the path with / separators, e.g. 'system/*.exe'; * stays within a folder name, ** spans folders, case is ignored and a matching folder takes everything in it; repeatable</source>
        <translation>Файлы, проверяемые при каждом запуске (флаг c): шаблон пути с разделителями /, например 'system/*.exe'; * не выходит за имя папки, ** охватывает папки, регистр не учитывается, а подходящая папка включает всё своё содержимое; можно повторять</translation>
    </message>
    <message>
        <source>Files left out, a glob as for --startup (e.g. '**/*.bak'); repeatable</source>
        <translation>Исключаемые файлы, шаблон как для --startup (например '**/*.bak'); можно повторять</translation>
    </message>
    <message>
        <source>A --startup or --exclude glob that matches no file is an error</source>
        <translation>Шаблон --startup или --exclude, которому не соответствует ни один файл, считается ошибкой</translation>
    </message>
    <message>
        <source>Print each file with its list, what changed since the release in OUT_DIR and the totals; write nothing</source>
        <translation>Вывести каждый файл с его списком, изменения с выпуска в OUT_DIR и итоги; ничего не записывать</translation>
    </message>
    <message>
        <source>The launcher executable, published as the self entry</source>
        <translation>Исполняемый файл программы запуска, публикуемый как запись самообновления</translation>
    </message>
    <message>
        <source>Address the game's login names are pointed at ([misc] Server)</source>
        <translation>Адрес, на который направляются имена серверов входа игры ([misc] Server)</translation>
    </message>
    <message>
        <source>Let the full check point the login names at --server</source>
        <translation>Разрешить полной проверке направлять имена серверов входа на --server</translation>
    </message>
    <message>
        <source>LZMA2 compression level</source>
        <translation>Уровень сжатия LZMA2</translation>
    </message>
    <message>
        <source>Packing threads (default: one per core)</source>
        <translation>Потоки упаковки (по умолчанию: по одному на ядро)</translation>
    </message>
    <message>
        <source>auto: the 7zz command for all but small files when it is on the PATH, else the built-in packer; 7zz or builtin: that one for every file</source>
        <translation>auto: команда 7zz для всех файлов, кроме маленьких, если она есть в PATH, иначе встроенный упаковщик; 7zz или builtin: он для каждого файла</translation>
    </message>
    <message>
        <source>Earlier versions of a changed file that patches are made from (kept in OUT_DIR/history); 0 makes none</source>
        <translation>Прежние версии изменённого файла, из которых делаются патчи (хранятся в OUT_DIR/history); 0 — без патчей</translation>
    </message>
    <message>
        <source>zstd level of the patches</source>
        <translation>Уровень zstd для патчей</translation>
    </message>
    <message>
        <source>Private key file (PKCS#8 PEM) to sign the manifest with, - for standard input; repeatable, one signature each</source>
        <translation>Файл закрытого ключа (PKCS#8 PEM) для подписи списка обновлений, - — стандартный ввод; можно повторять, по подписи на ключ</translation>
    </message>
    <message>
        <source>The manifest expires this long after now (30d, 12h, 90m; 30d by default when signed; never for a list that does not expire, with a warning); launchers with keys then refuse it until it is signed again</source>
        <translation>Список обновлений истекает через указанное время (30d, 12h, 90m; при подписи по умолчанию 30d; never — список, который не истекает, с предупреждением); лаунчеры с ключами затем отвергают его, пока он не подписан снова</translation>
    </message>
    <message>
        <source>Where the private key goes (never over an existing file)</source>
        <translation>Куда записать закрытый ключ (никогда поверх существующего файла)</translation>
    </message>
    <message>
        <source>Sign OUT_DIR/updates.lst again with a new serial, without packing anything</source>
        <translation>Заново подписать OUT_DIR/updates.lst с новым серийным номером, ничего не упаковывая</translation>
    </message>
    <message>
        <source>The update folder</source>
        <translation>Папка обновлений</translation>
    </message>
    <message>
        <source>Read a manifest as the launcher does and report every problem it would meet</source>
        <translation>Прочитать список обновлений так, как это делает программа запуска, и сообщить о каждой проблеме, которую она встретит</translation>
    </message>
    <message>
        <source>An update folder, a manifest file, or an http(s) address of either</source>
        <translation>Папка обновлений, файл списка обновлений или http(s)-адрес одного из них</translation>
    </message>
    <message>
        <source>The origin's address behind the cache TARGET is: reports a list or a legacy archive the cache serves old</source>
        <translation>Адрес источника за кэшем TARGET: сообщает о списке или старом архиве, который кэш отдаёт устаревшим</translation>
    </message>
    <message>
        <source>A public key (base64) the manifest must be signed by, as a launcher built with it; repeatable</source>
        <translation>Открытый ключ (base64), которым должен быть подписан список обновлений, как у собранной с ним программы запуска; можно повторять</translation>
    </message>
    <message>
        <source>Send OUT_DIR to S3-compatible storage: changed archives first, updates.lst last</source>
        <translation>Отправить OUT_DIR в S3-совместимое хранилище: сначала изменённые архивы, updates.lst последним</translation>
    </message>
    <message>
        <source>A built update folder</source>
        <translation>Собранная папка обновлений</translation>
    </message>
    <message>
        <source>The storage's address, e.g. https://s3.example.net</source>
        <translation>Адрес хранилища, например https://s3.example.net</translation>
    </message>
    <message>
        <source>The storage's region</source>
        <translation>Регион хранилища</translation>
    </message>
    <message>
        <source>Uploads at the same time</source>
        <translation>Одновременных отправок</translation>
    </message>
    <message>
        <source>The storage's key comes from AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, never the command line.</source>
        <translation>Ключ хранилища берётся из AWS_ACCESS_KEY_ID и AWS_SECRET_ACCESS_KEY, никогда не из командной строки.</translation>
    </message>
    <message>
        <source>sign needs at least one --sign-key</source>
        <translation>sign требует хотя бы один --sign-key</translation>
    </message>
    <message>
        <source>unknown command '%1'; did you mean '%2'? (orvane-publish --help lists the commands)</source>
        <translation>неизвестная команда «%1»; может быть, «%2»? (orvane-publish --help перечисляет команды)</translation>
    </message>
    <message>
        <source>What the size field of [files] and [self] holds: archive, the archive's byte count (the format's meaning); file, the file's size, which Orvane launchers 1.0 require</source>
        <translation>Что содержит поле размера в [files] и [self]: archive — размер архива в байтах (так его определяет формат); file — размер файла, которого требуют лаунчеры Orvane 1.0</translation>
    </message>
    <message>
        <source>Days, the older spelling of --grace</source>
        <translation>Дни, прежняя форма --grace</translation>
    </message>
    <message>
        <source>How long objects, archives and patches a newer manifest no longer names stay, for players still fetching them (3d by default; 12h, 90m)</source>
        <translation>Сколько хранятся объекты, архивы и патчи, которые новый список обновлений больше не называет, для игроков, которые ещё их загружают (по умолчанию 3d; 12h, 90m)</translation>
    </message>
    <message>
        <source>Remove from OUT_DIR what no manifest has named for the grace period, without building</source>
        <translation>Удалить из OUT_DIR то, что ни один список обновлений не называет дольше срока ожидания, без сборки</translation>
    </message>
    <message>
        <source>warning: the signed list never expires: a server or mirror can keep serving it in place of every later release</source>
        <translation>предупреждение: подписанный список никогда не истекает: сервер или зеркало может отдавать его вместо каждого следующего выпуска</translation>
    </message>
    <message>
        <source>A listed key (its id or base64) to take off the list, such as a stolen one; repeatable</source>
        <translation>Ключ из списка (его идентификатор или base64), который нужно убрать из списка, например украденный; можно повторять</translation>
    </message>
    <message>
        <source>A new root key's public half (base64) that launchers trust from this list on; repeatable</source>
        <translation>Открытая часть нового корневого ключа (base64), которому лаунчеры доверяют начиная с этого списка; можно повторять</translation>
    </message>
    <message>
        <source>A signing key's public half (base64, as keygen prints it) to list, or to list again with a new expiry; repeatable</source>
        <translation>Открытая часть ключа подписи (base64, как её печатает keygen), которую нужно внести в список или внести снова с новым сроком; можно повторять</translation>
    </message>
    <message>
        <source>A signing key, which signs manifests once a root key lists it in updates.keys; without it, a root key, which launchers are given</source>
        <translation>Ключ подписи, который подписывает манифесты, когда корневой ключ внёс его в updates.keys; без этого флага — корневой ключ, который получают лаунчеры</translation>
    </message>
    <message>
        <source>How long the added keys stay valid (365d by default; 30d, 12h, 90m)</source>
        <translation>Сколько действуют добавленные ключи (по умолчанию 365d; 30d, 12h, 90m)</translation>
    </message>
    <message>
        <source>Make a new key; prints its public half</source>
        <translation>Создать новый ключ; печатает его открытую часть</translation>
    </message>
    <message>
        <source>Root private key file (PKCS#8 PEM) to sign the list with, - for standard input; repeatable</source>
        <translation>Файл закрытого корневого ключа (PKCS#8 PEM) для подписи списка, - для стандартного ввода; можно повторять</translation>
    </message>
    <message>
        <source>Write OUT_DIR/updates.keys, the signing keys in use, signed by root keys, with a new serial</source>
        <translation>Записать OUT_DIR/updates.keys — действующие ключи подписи, подписанные корневыми ключами, с новым серийным номером</translation>
    </message>
    <message>
        <source>a listed key needs an expiry (365d, 30d, 12h)</source>
        <translation>ключу в списке нужен срок действия (365d, 30d, 12h)</translation>
    </message>
</context>
<context>
    <name>Sign</name>
    <message>
        <source>Standard input can give one key only</source>
        <translation>Стандартный ввод может дать только один ключ</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>%1 cannot be signed as it is (%2): run build again</source>
        <translation>%1 нельзя подписать в нынешнем виде (%2): запустите build заново</translation>
    </message>
    <message>
        <source>no SHA-256</source>
        <translation>нет SHA-256</translation>
    </message>
    <message>
        <source>IAM cannot be signed as it is: run build again</source>
        <translation>IAM нельзя подписать в нынешнем виде: запустите build заново</translation>
    </message>
    <message>
        <source>signed %1: serial %2%3, %4 signatures</source>
        <translation>подписан %1: серийный номер %2%3, подписей: %4</translation>
    </message>
    <message>
        <source>, expires </source>
        <translation>, действует до </translation>
    </message>
    <message>
        <source>key %1 expires at %2, before the manifest it signs: launchers refuse the manifest from then on</source>
        <translation>срок ключа %1 истекает в %2, раньше подписываемого им манифеста: с этого момента лаунчеры отвергают манифест</translation>
    </message>
    <message>
        <source>key %1 expires at %2, in less than 7 days: list it again (orvane-publish keys)</source>
        <translation>срок ключа %1 истекает в %2, меньше чем через 7 дней: внесите его в список снова (orvane-publish keys)</translation>
    </message>
    <message>
        <source>key %1 until %2</source>
        <translation>ключ %1 до %2</translation>
    </message>
    <message>
        <source>next root key %1</source>
        <translation>следующий корневой ключ %1</translation>
    </message>
    <message>
        <source>signed %1: serial %2, by root keys %3</source>
        <translation>подписан %1: серийный номер %2, корневыми ключами %3</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>предупреждение: %1</translation>
    </message>
    <message>
        <source>warning: key %1 expires at %2, in less than 7 days</source>
        <translation>предупреждение: срок ключа %1 истекает в %2, меньше чем через 7 дней</translation>
    </message>
    <message>
        <source>key %1 is a signing key, and %2 holds no %3: list it first with orvane-publish keys OUT_DIR --root-key ROOT.pem --add %4</source>
        <translation>ключ %1 — ключ подписи, а в %2 нет %3: сначала внесите его командой orvane-publish keys OUT_DIR --root-key ROOT.pem --add %4</translation>
    </message>
</context>
<context>
    <name>Commands</name>
    <message>
        <source>a player on the previous release downloads %1 (%2 without patches; %3 files by patch), a new player %4</source>
        <translation>игрок с предыдущим выпуском скачивает %1 (%2 без патчей; %3 файлов патчами), новый игрок %4</translation>
    </message>
    <message>
        <source>expires %1</source>
        <translation>истекает %1</translation>
    </message>
    <message>
        <source>never expires</source>
        <translation>не истекает</translation>
    </message>
    <message>
        <source>signed by %1; %2</source>
        <translation>подписан %1; %2</translation>
    </message>
    <message>
        <source>since the release in OUT_DIR: %1 new, %2 changed, %3 unchanged, %4 removed; a player on it downloads the archives of %5 of files (patches are made by the build), a new player also %6 of unchanged archives</source>
        <translation>с выпуска в OUT_DIR: %1 новых, %2 изменённых, %3 без изменений, %4 удалённых; игрок с ним скачивает архивы %5 файлов (патчи делает сборка), новый игрок ещё %6 неизменённых архивов</translation>
    </message>
    <message>
        <source>unsigned; %1</source>
        <translation>без подписи; %1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>предупреждение: %1</translation>
    </message>
    <message>
        <source>stopped after %1 of %2 files; nothing was published: %3updates.lst and the archives it names are as before</source>
        <translation>остановлено после %1 из %2 файлов; ничего не опубликовано: %3updates.lst и названные в нём архивы остались прежними</translation>
    </message>
    <message>
        <source>dry run: %1 files (%2): %3 start-up, %4 full check, %5 self, %6 excluded; nothing written to %7</source>
        <translation>пробный запуск: файлов %1 (%2): при запуске %3, при полной проверке %4, самообновление %5, исключено %6; в %7 ничего не записано</translation>
    </message>
    <message>
        <source>stopped after %1 of %2 archives; updates.lst was not sent, so players still read the previous manifest (run the same push again to finish)</source>
        <translation>остановлено после %1 из %2 архивов; updates.lst не отправлен, поэтому игроки по-прежнему читают предыдущий список обновлений (запустите тот же push ещё раз, чтобы закончить)</translation>
    </message>
    <message>
        <source>uploaded</source>
        <translation>отправлен</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>без изменений</translation>
    </message>
    <message>
        <source>stopped after %1 of %2 archives; its temporary files are removed</source>
        <translation>остановлено после %1 из %2 архивов; временные файлы удалены</translation>
    </message>
    <message>
        <source>       problem: %1</source>
        <translation>       проблема: %1</translation>
    </message>
    <message>
        <source>problem: %1</source>
        <translation>проблема: %1</translation>
    </message>
    <message>
        <source>problem: mirror %1: %2</source>
        <translation>проблема: зеркало %1: %2</translation>
    </message>
    <message>
        <source>release: %1</source>
        <translation>выпуск: %1</translation>
    </message>
    <message>
        <source>hosts file: %1</source>
        <translation>файл hosts: %1</translation>
    </message>
    <message>
        <source>, %1 removed</source>
        <translation>, удалённых %1</translation>
    </message>
    <message>
        <source>%1 start-up, %2 full check, %3 neither, %4 self%5; %6 problems</source>
        <translation>при запуске %1, при полной проверке %2, ни там ни там %3, самообновление %4%5; проблем: %6</translation>
    </message>
    <message>
        <source>%1 files (%2): %3 packed (%4), %5 unchanged, %6 old files removed after their grace period, %7 listed as removed</source>
        <translation>файлов: %1 (%2): упаковано %3 (%4), без изменений %5, удалено старых файлов по истечении срока ожидания %6, отмечено удалёнными %7</translation>
    </message>
    <message>
        <source>%1 files no longer named wait for their grace period (%2)</source>
        <translation>файлов, которые больше не названы, ждут истечения срока ожидания: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 objects and archives: %2 uploaded (%3), %4 unchanged; updates.lst %5; %6 old files deleted, %7 kept until their grace period of %8 hours has passed</source>
        <translation>объектов и архивов: %1: отправлено %2 (%3), без изменений %4; updates.lst %5; удалено старых файлов %6, сохранено %7 до истечения срока ожидания %8 ч.</translation>
    </message>
    <message>
        <source>%1 old files removed, %2 wait for their grace period</source>
        <translation>удалено старых файлов: %1, ждут истечения срока ожидания: %2</translation>
    </message>
    <message>
        <source>key list: %1</source>
        <translation>список ключей: %1</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>packed</source>
        <translation>упакован</translation>
    </message>
    <message>
        <source>files</source>
        <translation>файлов</translation>
    </message>
    <message>
        <source>uploaded</source>
        <translation>отправлен</translation>
    </message>
    <message>
        <source>checked</source>
        <translation>проверен</translation>
    </message>
    <message>
        <source>archives</source>
        <translation>архивов</translation>
    </message>
    <message>
        <source>B</source>
        <translation>Б</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>ТБ</translation>
    </message>
    <message>
        <source>[%1] %2/%3 %4  %5/%6  %7/s  %8 left</source>
        <translation>[%1] %4: %2/%3  %5/%6  %7/с  осталось %8</translation>
    </message>
    <message>
        <source>%1 %2, %3</source>
        <translation>%2: %1, %3</translation>
    </message>
    <message>
        <source>[%1/%2 %3, %4%] %5 %6</source>
        <translation>[%3: %1/%2, %4%] %5 %6</translation>
    </message>
</context>
<context>
    <name>Builder</name>
    <message>
        <source>Cannot read %1</source>
        <translation>Не удаётся прочитать %1</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the folder %1: %2</source>
        <translation>Не удаётся создать папку %1: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>The 7zz command is not on the PATH</source>
        <translation>Команды 7zz нет в PATH</translation>
    </message>
    <message>
        <source>%1 changed while it was read</source>
        <translation>%1 изменился во время чтения</translation>
    </message>
    <message>
        <source>%1 changed while it was packed: build again</source>
        <translation>%1 изменился во время упаковки: запустите сборку заново</translation>
    </message>
    <message>
        <source>The manifest is %1 bytes, near the %2 launchers read</source>
        <translation>Список обновлений занимает %1 байт, близко к пределу %2, который читают лаунчеры</translation>
    </message>
    <message>
        <source>The manifest would be %1 bytes, more than the %2 launchers read: publish fewer files</source>
        <translation>Список обновлений занял бы %1 байт, больше предела %2, который читают лаунчеры: опубликуйте меньше файлов</translation>
    </message>
</context>
<context>
    <name>Planner</name>
    <message>
        <source>%1: a folder link, which is not followed</source>
        <translation>%1: ссылка на папку, по ней не переходят</translation>
    </message>
    <message>
        <source>the launcher writes the player's settings to this file, so publishing it would replace them at every check: leave it out with --exclude, or publish it anyway with --allow-player-files</source>
        <translation>программа запуска записывает в этот файл настройки игрока, и его публикация заменяла бы их при каждой проверке: исключите его через --exclude или всё же опубликуйте с --allow-player-files</translation>
    </message>
    <message>
        <source>GAME_DIR %1 does not exist</source>
        <translation>GAME_DIR %1 не существует</translation>
    </message>
    <message>
        <source>GAME_DIR %1 is not a folder</source>
        <translation>GAME_DIR %1 — не папка</translation>
    </message>
    <message>
        <source>GAME_DIR %1 holds %2, so it looks like an update folder, not a game folder: are GAME_DIR and OUT_DIR the wrong way round? (If %2 was left there by a launcher, delete it.)</source>
        <translation>В GAME_DIR %1 есть %2, поэтому она похожа на папку обновлений, а не на папку игры: может быть, GAME_DIR и OUT_DIR перепутаны? (Если %2 оставила там программа запуска, удалите его.)</translation>
    </message>
    <message>
        <source>OUT_DIR %1 is GAME_DIR itself: the update folder must be a folder of its own, outside the game folder</source>
        <translation>OUT_DIR %1 совпадает с GAME_DIR: папка обновлений должна быть отдельной папкой вне папки игры</translation>
    </message>
    <message>
        <source>OUT_DIR %1 lies inside GAME_DIR %2: the update folder must lie outside the game folder (are GAME_DIR and OUT_DIR the wrong way round?)</source>
        <translation>OUT_DIR %1 лежит внутри GAME_DIR %2: папка обновлений должна лежать вне папки игры (может быть, GAME_DIR и OUT_DIR перепутаны?)</translation>
    </message>
    <message>
        <source>GAME_DIR %1 lies inside OUT_DIR %2: the update folder must not hold the game folder</source>
        <translation>GAME_DIR %1 лежит внутри OUT_DIR %2: папка обновлений не должна содержать папку игры</translation>
    </message>
    <message>
        <source>OUT_DIR %1 is not a folder</source>
        <translation>OUT_DIR %1 — не папка</translation>
    </message>
    <message>
        <source>--self %1 is not a file</source>
        <translation>--self %1 — не файл</translation>
    </message>
    <message>
        <source>%1: its folder has the name of an archive or of the manifest</source>
        <translation>%1: его папка называется как архив или список обновлений</translation>
    </message>
    <message>
        <source>--server '%1' is not an IPv4 or IPv6 address</source>
        <translation>--server «%1» — не адрес IPv4 или IPv6</translation>
    </message>
    <message>
        <source>The compression level must be 0 to 9</source>
        <translation>Уровень сжатия должен быть от 0 до 9</translation>
    </message>
    <message>
        <source>%1: differs from %2 only in letter case</source>
        <translation>%1: отличается от %2 только регистром букв</translation>
    </message>
    <message>
        <source>These files cannot be published:
  %1</source>
        <translation>Эти файлы нельзя опубликовать:
  %1</translation>
    </message>
    <message>
        <source>%1 '%2' matches no file</source>
        <translation>%1 «%2» не соответствует ни одному файлу</translation>
    </message>
    <message>
        <source>%1 is empty: its CRC-32 is 0, which the launcher also computes for a missing file, so it never creates it</source>
        <translation>%1 пуст: его CRC-32 равна 0, как и у отсутствующего файла по расчёту программы запуска, поэтому она никогда его не создаст</translation>
    </message>
</context>
<context>
    <name>Rules</name>
    <message>
        <source>the launcher refuses to write it: %1</source>
        <translation>программа запуска отказывается его записывать: %1</translation>
    </message>
    <message>
        <source>the launcher's package puts it beside the launcher</source>
        <translation>пакет программы запуска кладёт его рядом с ней</translation>
    </message>
    <message>
        <source>empty path</source>
        <translation>пустой путь</translation>
    </message>
    <message>
        <source>leading blank</source>
        <translation>пробел в начале</translation>
    </message>
    <message>
        <source>path too long for a manifest value</source>
        <translation>путь слишком длинный для значения в списке обновлений</translation>
    </message>
    <message>
        <source>'|' separates manifest fields</source>
        <translation>'|' разделяет поля списка обновлений</translation>
    </message>
    <message>
        <source>'\' separates folders in the manifest</source>
        <translation>'\' разделяет папки в списке обновлений</translation>
    </message>
    <message>
        <source>control character</source>
        <translation>управляющий символ</translation>
    </message>
    <message>
        <source>'%1' is not allowed in a file name</source>
        <translation>'%1' недопустим в имени файла</translation>
    </message>
    <message>
        <source>not a relative path inside the game folder</source>
        <translation>не относительный путь внутри папки игры</translation>
    </message>
    <message>
        <source>empty or dot folder name</source>
        <translation>пустое имя папки или имя из точек</translation>
    </message>
    <message>
        <source>'%1' ends in a blank or a dot</source>
        <translation>«%1» заканчивается пробелом или точкой</translation>
    </message>
    <message>
        <source>'%1' begins with a blank</source>
        <translation>«%1» начинается с пробела</translation>
    </message>
    <message>
        <source>'%1' is a reserved device name</source>
        <translation>«%1» — зарезервированное имя устройства</translation>
    </message>
</context>
<context>
    <name>Push</name>
    <message>
        <source>Cannot read %1: %2 (build the update folder first)</source>
        <translation>Не удаётся прочитать %1: %2 (сначала соберите папку обновлений)</translation>
    </message>
    <message>
        <source>The update folder lacks archives its manifest names (run check, build again):
  %1</source>
        <translation>В папке обновлений нет архивов, названных в её списке обновлений (запустите check, соберите заново):
  %1</translation>
    </message>
    <message>
        <source>Set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY to the storage's key</source>
        <translation>Задайте в AWS_ACCESS_KEY_ID и AWS_SECRET_ACCESS_KEY ключ хранилища</translation>
    </message>
    <message>
        <source>The grace period must be 0 or more</source>
        <translation>Срок ожидания должен быть 0 или больше</translation>
    </message>
</context>
<context>
    <name>Fetch</name>
    <message>
        <source>Cannot start an HTTP transfer</source>
        <translation>Не удаётся начать передачу по HTTP</translation>
    </message>
    <message>
        <source>%1: the answer is larger than the %2 bytes expected at most</source>
        <translation>%1: ответ больше ожидаемых %2 байт</translation>
    </message>
</context>
<context>
    <name>PatchHistory</name>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>Cannot keep %1 in %2</source>
        <translation>Не удаётся сохранить %1 в %2</translation>
    </message>
    <message>
        <source>Cannot make a temporary folder for patches</source>
        <translation>Не удаётся создать временную папку для патчей</translation>
    </message>
</context>
<context>
    <name>PatchMaker</name>
    <message>
        <source>the patch cannot be made: %1</source>
        <translation>патч не удаётся сделать: %1</translation>
    </message>
    <message>
        <source>the patch cannot be made: out of memory</source>
        <translation>патч не удаётся сделать: не хватает памяти</translation>
    </message>
</context>
<context>
    <name>Signing</name>
    <message>
        <source>The key's public half cannot be read</source>
        <translation>Открытую часть ключа не удаётся прочитать</translation>
    </message>
    <message>
        <source>Standard input cannot be read</source>
        <translation>Стандартный ввод не читается</translation>
    </message>
    <message>
        <source>No Ed25519 key could be made</source>
        <translation>Ключ Ed25519 не удалось создать</translation>
    </message>
    <message>
        <source>not an unencrypted Ed25519 private key in PEM form</source>
        <translation>не незашифрованный закрытый ключ Ed25519 в виде PEM</translation>
    </message>
    <message>
        <source>The key cannot be written as PEM</source>
        <translation>Ключ не удаётся записать в виде PEM</translation>
    </message>
    <message>
        <source>The manifest could not be signed</source>
        <translation>Список обновлений не удалось подписать</translation>
    </message>
    <message>
        <source>Cannot write the key %1</source>
        <translation>Не удаётся записать ключ %1</translation>
    </message>
    <message>
        <source>The key %1 cannot be read: no such file</source>
        <translation>Ключ %1 не удаётся прочитать: такого файла нет</translation>
    </message>
    <message>
        <source>The key %1 lies inside the update folder %2, which is served: move it out</source>
        <translation>Ключ %1 лежит в папке обновлений %2, которую раздают всем: перенесите его оттуда</translation>
    </message>
    <message>
        <source>The key %1 cannot be read: %2</source>
        <translation>Ключ %1 не удаётся прочитать: %2</translation>
    </message>
    <message>
        <source>'%1' is not a duration such as 30d, 12h or 90m</source>
        <translation>«%1» — не срок вида 30d, 12h или 90m</translation>
    </message>
</context>
<context>
    <name>Lzma2Encoder</name>
    <message>
        <source>LZMA2 has no level %1</source>
        <translation>У LZMA2 нет уровня %1</translation>
    </message>
    <message>
        <source>cannot start the LZMA2 encoder (liblzma error %1)</source>
        <translation>не удаётся запустить кодировщик LZMA2 (ошибка liblzma %1)</translation>
    </message>
    <message>
        <source>LZMA2 encoding failed (liblzma error %1)</source>
        <translation>сжатие LZMA2 не удалось (ошибка liblzma %1)</translation>
    </message>
</context>
<context>
    <name>SevenZip</name>
    <message>
        <source>Out of memory</source>
        <translation>Не хватает памяти</translation>
    </message>
    <message>
        <source>cannot start a 7z archive</source>
        <translation>не удаётся начать архив 7z</translation>
    </message>
    <message>
        <source>cannot add an item</source>
        <translation>не удаётся добавить элемент</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>запись не удалась</translation>
    </message>
    <message>
        <source>%1 changed while it was packed</source>
        <translation>%1 изменился во время упаковки</translation>
    </message>
    <message>
        <source>cannot finish the archive</source>
        <translation>не удаётся завершить архив</translation>
    </message>
</context>
<context>
    <name>SevenZipCommand</name>
    <message>
        <source>%1: cannot start %2: %3</source>
        <translation>%1: не удаётся запустить %2: %3</translation>
    </message>
    <message>
        <source>%1: 7zz stopped reading its input</source>
        <translation>%1: 7zz перестал читать свой ввод</translation>
    </message>
    <message>
        <source>%1: 7zz was killed</source>
        <translation>%1: 7zz был принудительно завершён</translation>
    </message>
    <message>
        <source>%1: 7zz failed with exit code %2%3</source>
        <translation>%1: 7zz завершился с кодом %2%3</translation>
    </message>
    <message>
        <source>it holds %1 items</source>
        <translation>в нём элементов: %1</translation>
    </message>
    <message>
        <source>its item is named '%1'</source>
        <translation>его элемент называется «%1»</translation>
    </message>
    <message>
        <source>its item is not a regular file (%1)</source>
        <translation>его элемент — не обычный файл (%1)</translation>
    </message>
    <message>
        <source>its item has %1 bytes instead of %2</source>
        <translation>в его элементе %1 байт вместо %2</translation>
    </message>
    <message>
        <source>its item's CRC-32 is '%1' instead of %2</source>
        <translation>CRC-32 его элемента «%1» вместо %2</translation>
    </message>
    <message>
        <source>%1: 7zz's archive does not hold %2 as fed: %3</source>
        <translation>%1: архив 7zz не содержит %2 в переданном виде: %3</translation>
    </message>
    <message>
        <source>%1: 7zz's archive %2</source>
        <translation>%1: архив 7zz: %2</translation>
    </message>
</context>
<context>
    <name>S3Client</name>
    <message>
        <source>'%1' is no s3://BUCKET/PREFIX address</source>
        <translation>«%1» — не адрес вида s3://BUCKET/PREFIX</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>Cannot start an HTTP transfer</source>
        <translation>Не удаётся начать передачу по HTTP</translation>
    </message>
    <message>
        <source>%1 %2: the answer is larger than %3 bytes</source>
        <translation>%1 %2: ответ больше %3 байт</translation>
    </message>
    <message>
        <source>%1 %2: the storage answered HTTP %3%4</source>
        <translation>%1 %2: хранилище ответило HTTP %3%4</translation>
    </message>
</context>
<context>
    <name>S3Listing</name>
    <message>
        <source>The storage's answer is no bucket listing</source>
        <translation>Ответ хранилища — не список содержимого корзины</translation>
    </message>
    <message>
        <source>The storage's listing names an object without its key or size</source>
        <translation>Список хранилища называет объект без ключа или размера</translation>
    </message>
    <message>
        <source>The storage's listing cannot be read: %1</source>
        <translation>Список хранилища не читается: %1</translation>
    </message>
    <message>
        <source>The storage's listing goes on but names no next page</source>
        <translation>Список хранилища продолжается, но не называет следующую страницу</translation>
    </message>
</context>
<context>
    <name>Checker</name>
    <message>
        <source>%1: the launcher refuses the entry</source>
        <translation>%1: программа запуска отвергает эту запись</translation>
    </message>
    <message>
        <source>cannot be fetched (HTTP %1)</source>
        <translation>не удаётся получить (HTTP %1)</translation>
    </message>
    <message>
        <source>is refused by the server (HTTP 403): its permissions do not let players read it</source>
        <translation>отвергнут сервером (HTTP 403): права доступа не дают игрокам его прочитать</translation>
    </message>
    <message>
        <source>the launcher writes the player's settings to this file: every check replaces them with the published one</source>
        <translation>программа запуска записывает в этот файл настройки игрока: каждая проверка заменяет их опубликованными</translation>
    </message>
    <message>
        <source>is missing</source>
        <translation>отсутствует</translation>
    </message>
    <message>
        <source>is missing (HTTP %1)</source>
        <translation>отсутствует (HTTP %1)</translation>
    </message>
    <message>
        <source>cannot be fetched: %1</source>
        <translation>не загружается: %1</translation>
    </message>
    <message>
        <source>crc '%1' never equals a computed CRC-32 (unsigned decimal, no leading zero, at most 4294967295): fetched at every check</source>
        <translation>crc «%1» никогда не совпадёт с вычисленной CRC-32 (беззнаковое десятичное число без ведущего нуля, не больше 4294967295): загружается при каждой проверке</translation>
    </message>
    <message>
        <source>archive %1 is %2 bytes, the signed list says %3</source>
        <translation>архив %1: %2 байт, а в подписанном списке %3</translation>
    </message>
    <message>
        <source>archive %1 has SHA-256 %2, the signed list says %3</source>
        <translation>у архива %1 SHA-256 %2, а в подписанном списке %3</translation>
    </message>
    <message>
        <source>archive %1 %2</source>
        <translation>архив %1 %2</translation>
    </message>
    <message>
        <source>Cannot copy the patch to %1</source>
        <translation>Не удаётся скопировать патч в %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>archive %1 differs from the origin's: the cache serves an old copy, which launchers without objects refuse until it expires</source>
        <translation>архив %1 отличается от архива источника: кэш отдаёт старую копию, которую программы запуска без объектов отвергают, пока она не устареет</translation>
    </message>
    <message>
        <source>--origin compares an address with its origin; a folder on disk has no cache</source>
        <translation>--origin сравнивает адрес с его источником; у папки на диске нет кэша</translation>
    </message>
    <message>
        <source>the origin answered HTTP %1 for %2</source>
        <translation>источник ответил HTTP %1 на %2</translation>
    </message>
    <message>
        <source>updates.lst differs from the origin's (serial %1 here, %2 there): the cache serves an old list, which hides the release</source>
        <translation>updates.lst отличается от списка источника (номер %1 здесь, %2 там): кэш отдаёт старый список, который скрывает выпуск</translation>
    </message>
    <message>
        <source>object %1 %2</source>
        <translation>объект %1 %2</translation>
    </message>
    <message>
        <source>archive %1 is not a readable 7z archive: %2</source>
        <translation>архив %1 — не читаемый архив 7z: %2</translation>
    </message>
    <message>
        <source>archive %1: %2: the launcher refuses it</source>
        <translation>архив %1: %2: программа запуска его отклоняет</translation>
    </message>
    <message>
        <source>archive %1 holds %2 instead of %3 alone: the launcher refuses it</source>
        <translation>в архиве %1 %2 вместо одного %3: программа запуска его отклоняет</translation>
    </message>
    <message>
        <source>archive %1 holds %2 instead of %3</source>
        <translation>в архиве %1 %2 вместо %3</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>ничего</translation>
    </message>
    <message>
        <source>archive %1 holds content with CRC-32 %2, the manifest says %3</source>
        <translation>в архиве %1 содержимое с CRC-32 %2, а в списке обновлений %3</translation>
    </message>
    <message>
        <source>archive %1 holds %2 bytes, the signed list says %3</source>
        <translation>архив %1 содержит %2 байт, а в подписанном списке %3</translation>
    </message>
    <message>
        <source>archive %1 holds content with SHA-256 %2, the signed list says %3</source>
        <translation>в архиве %1 содержимое с SHA-256 %2, а в подписанном списке %3</translation>
    </message>
    <message>
        <source>serial %1</source>
        <translation>серийный номер %1</translation>
    </message>
    <message>
        <source>no serial</source>
        <translation>без серийного номера</translation>
    </message>
    <message>
        <source>expires %1</source>
        <translation>действует до %1</translation>
    </message>
    <message>
        <source>unsigned</source>
        <translation>без подписи</translation>
    </message>
    <message>
        <source>signed by %1</source>
        <translation>подписан %1</translation>
    </message>
    <message>
        <source>signature: %1</source>
        <translation>подпись: %1</translation>
    </message>
    <message>
        <source>release: no format 1 with a serial: launchers with keys refuse it</source>
        <translation>выпуск: нет формата 1 с серийным номером: программы запуска с ключами его отклоняют</translation>
    </message>
    <message>
        <source>release: %1</source>
        <translation>выпуск: %1</translation>
    </message>
    <message>
        <source>expiry: the list expired at %1: launchers with keys refuse it</source>
        <translation>срок: срок действия списка истёк %1: программы запуска с ключами его отклоняют</translation>
    </message>
    <message>
        <source>no [sha256] section: launchers with keys refuse every entry</source>
        <translation>нет раздела [sha256]: программы запуска с ключами отклоняют каждую запись</translation>
    </message>
    <message>
        <source>%1: the launcher does not use this entry, so the file is never updated</source>
        <translation>%1: программа запуска не использует эту запись, поэтому файл никогда не обновляется</translation>
    </message>
    <message>
        <source>more than four fields in '%1': the launcher takes '%2' as the path</source>
        <translation>больше четырёх полей в «%1»: программа запуска берёт «%2» как путь</translation>
    </message>
    <message>
        <source>%1: the launcher does not use the self entry, so it never updates itself</source>
        <translation>%1: программа запуска не использует запись самообновления, поэтому никогда не обновляет себя</translation>
    </message>
    <message>
        <source>more than three fields in '%1': the launcher takes '%2' as the name</source>
        <translation>больше трёх полей в «%1»: программа запуска берёт «%2» как имя</translation>
    </message>
    <message>
        <source>%1: the launcher ignores this entry, so the file stays on players' disks</source>
        <translation>%1: программа запуска пропускает эту запись, поэтому файл остаётся на дисках игроков</translation>
    </message>
    <message>
        <source>crc '%1' never equals a computed CRC-32: the launcher never deletes the file</source>
        <translation>crc «%1» никогда не совпадёт с вычисленной CRC-32: программа запуска никогда не удалит файл</translation>
    </message>
    <message>
        <source>the file is published too: the launcher keeps it</source>
        <translation>файл также опубликован: программа запуска его оставляет</translation>
    </message>
    <message>
        <source>Only http and https addresses can be checked, not %1</source>
        <translation>Проверить можно только адреса http и https, а не %1</translation>
    </message>
    <message>
        <source>Cannot create a temporary folder</source>
        <translation>Не удаётся создать временную папку</translation>
    </message>
    <message>
        <source>the server answered HTTP %1 for %2: the launcher shows &quot;%3&quot; and updates nothing</source>
        <translation>сервер ответил HTTP %1 на %2: программа запуска покажет «%3» и ничего не обновит</translation>
    </message>
    <message>
        <source>Mirrors are checked only for a manifest fetched from an address</source>
        <translation>Зеркала проверяются только для списка обновлений, загруженного по адресу</translation>
    </message>
    <message>
        <source>it names %1, which is no usable entry</source>
        <translation>он называет %1, а это не пригодная запись</translation>
    </message>
    <message>
        <source>%1 has no [sha256] line: launchers never use the patch</source>
        <translation>у %1 нет строки [sha256]: программы запуска никогда не используют патч</translation>
    </message>
    <message>
        <source>the patch is not there: %1</source>
        <translation>патча нет: %1</translation>
    </message>
    <message>
        <source>the patch does not have the size and SHA-256 listed</source>
        <translation>у патча не тот размер и SHA-256, что указаны</translation>
    </message>
    <message>
        <source>the version it applies to (%1) is not there: %2</source>
        <translation>версии, к которой он применяется (%1), нет: %2</translation>
    </message>
    <message>
        <source>%1 does not hold the version the patch names</source>
        <translation>%1 не содержит версию, названную патчем</translation>
    </message>
    <message>
        <source>it does not rebuild the file %1 signs</source>
        <translation>он не восстанавливает файл, подписанный %1</translation>
    </message>
    <message>
        <source>Cannot make a temporary folder to check the patches</source>
        <translation>Не удаётся создать временную папку для проверки патчей</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 отсутствует</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 не читается: %2</translation>
    </message>
    <message>
        <source>F%1 lies beyond fcount %2: the launcher ignores it</source>
        <translation>F%1 лежит за пределами fcount %2: программа запуска его пропускает</translation>
    </message>
    <message>
        <source>no entries: the launcher would update nothing</source>
        <translation>записей нет: программа запуска ничего не обновит</translation>
    </message>
    <message>
        <source>left alone</source>
        <translation>не меняется</translation>
    </message>
    <message>
        <source>login names pointed at %1 before a full check</source>
        <translation>имена серверов входа направляются на %1 перед полной проверкой</translation>
    </message>
    <message>
        <source>left alone: the Server value is not an IP address</source>
        <translation>не меняется: значение Server — не IP-адрес</translation>
    </message>
    <message>
        <source>Server '%1' is not an IP address, but ModifyHost asks for the hosts file to point at it: the launcher leaves it alone</source>
        <translation>Server «%1» — не IP-адрес, но ModifyHost просит направить на него файл hosts: программа запуска его не меняет</translation>
    </message>
    <message>
        <source>%1 has no [sizes] line: launchers never use the patch</source>
        <translation>у %1 нет строки [sizes]: лаунчеры никогда не используют этот патч</translation>
    </message>
    <message>
        <source>expiry: the list expires at %1, in less than 7 days: sign it again (orvane-publish sign)</source>
        <translation>срок действия: список истекает %1, меньше чем через 7 дней: подпишите его снова (orvane-publish sign)</translation>
    </message>
    <message>
        <source>key %1 until %2</source>
        <translation>ключ %1 до %2</translation>
    </message>
    <message>
        <source>key %1 until %2, signed this manifest</source>
        <translation>ключ %1 до %2, подписал этот манифест</translation>
    </message>
    <message>
        <source>key list: key %1 expires at %2, before the manifest it signed: launchers refuse the manifest from then on</source>
        <translation>список ключей: срок ключа %1 истекает в %2, раньше подписанного им манифеста: с этого момента лаунчеры отвергают манифест</translation>
    </message>
    <message>
        <source>key list: key %1 expires at %2, in less than 7 days: list it again (orvane-publish keys)</source>
        <translation>список ключей: срок ключа %1 истекает в %2, меньше чем через 7 дней: внесите его в список снова (orvane-publish keys)</translation>
    </message>
    <message>
        <source>serial %1, signed by root key %2</source>
        <translation>серийный номер %1, подписан корневым ключом %2</translation>
    </message>
    <message>
        <source>signature verified (key %1 of the key list)</source>
        <translation>подпись проверена (ключ %1 из списка ключей)</translation>
    </message>
    <message>
        <source>signature verified (root key %1)</source>
        <translation>подпись проверена (корневой ключ %1)</translation>
    </message>
</context>
<context>
    <name>Links</name>
    <message>
        <source>a link to %1, outside GAME_DIR: its target is never published</source>
        <translation>ссылка на %1 вне GAME_DIR: её цель никогда не публикуется</translation>
    </message>
    <message>
        <source>a link to %1, which does not exist</source>
        <translation>ссылка на несуществующий %1</translation>
    </message>
    <message>
        <source>a link to %1, which is not a file</source>
        <translation>ссылка на %1, который не является файлом</translation>
    </message>
    <message>
        <source>a link to %1: publishing the file it names needs --follow-links</source>
        <translation>ссылка на %1: чтобы опубликовать файл, на который она указывает, нужен --follow-links</translation>
    </message>
</context>
<context>
    <name>UpdateSize</name>
    <message>
        <source>a player on the previous release would download %1 bytes, more than --max-update-bytes %2: nothing was published</source>
        <translation>игрок с предыдущим выпуском скачал бы %1 байт, больше чем --max-update-bytes %2: ничего не опубликовано</translation>
    </message>
</context>
<context>
    <name>Grace</name>
    <message>
        <source>Cannot read %1: %2 (prune needs the update folder's manifest)</source>
        <translation>Не удаётся прочитать %1: %2 (prune нужен список обновлений папки)</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Не удаётся записать %1: %2</translation>
    </message>
</context>
<context>
    <name>Objects</name>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the object %1</source>
        <translation>Не удаётся записать объект %1</translation>
    </message>
</context>
<context>
    <name>KeyListSigning</name>
    <message>
        <source>%1 is not a key list: %2</source>
        <translation>%1 не является списком ключей: %2</translation>
    </message>
    <message>
        <source>'%1' is no key of the key list</source>
        <translation>«%1» не является ключом из списка ключей</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>key %1 expired at %2 by %3: list it again with orvane-publish keys OUT_DIR --root-key ROOT.pem --add %4</source>
        <translation>срок ключа %1 истёк в %2 по %3: внесите его снова командой orvane-publish keys OUT_DIR --root-key ROOT.pem --add %4</translation>
    </message>
    <message>
        <source>key %1 is neither in %2 nor a root key that signed it: add it with orvane-publish keys OUT_DIR --root-key ROOT.pem --add %3</source>
        <translation>ключа %1 нет в %2, и он не корневой ключ, подписавший его: добавьте его командой orvane-publish keys OUT_DIR --root-key ROOT.pem --add %3</translation>
    </message>
</context>
<context>
    <name>Brand</name>
    <message>
        <source>warning: %1 is not one of the branding pictures; launchers ignore it</source>
        <translation>предупреждение: %1 не относится к картинкам оформления; программы запуска его не читают</translation>
    </message>
    <message>
        <source>%1: the window&apos;s title &quot;%2&quot;, the menu entry&apos;s name &quot;%3&quot;</source>
        <translation>%1: заголовок окна «%2», имя пункта меню «%3»</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 не является папкой</translation>
    </message>
    <message>
        <source>%1 pictures fit: launchers use them; the preview %2 shows them</source>
        <translation>подходят %1 картинок: программы запуска используют их; их показывает превью %2</translation>
    </message>
    <message>
        <source>%1 pictures found, %2 problems: launchers use the built-in look; the preview %3 shows it</source>
        <translation>найдено картинок: %1, проблем: %2; программы запуска используют встроенное оформление; его показывает превью %3</translation>
    </message>
    <message>
        <source>The preview cannot be written to %1</source>
        <translation>Превью не удаётся записать в %1</translation>
    </message>
    <message>
        <source>no branding pictures: launchers use the built-in look; the preview %1 shows it</source>
        <translation>картинок оформления нет: программы запуска используют встроенное оформление; его показывает превью %1</translation>
    </message>
    <message>
        <source>problem: %1 %2</source>
        <translation>проблема: %1 %2</translation>
    </message>
</context>
</TS>
