<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>orvane::SkinnedMessageBox</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>orvane::MainWindow</name>
    <message>
        <source> · log: %1</source>
        <translation> · журнал: %1</translation>
    </message>
    <message>
        <source>File Download</source>
        <translation>Загрузка файла</translation>
    </message>
    <message>
        <source>Total Progress</source>
        <translation>Общий прогресс</translation>
    </message>
    <message>
        <source>... Loading ...</source>
        <translation>... Загрузка ...</translation>
    </message>
    <message>
        <source>SELF-UPDATE IN PROGRESS! PLEASE WAIT!</source>
        <translation>ИДЁТ САМООБНОВЛЕНИЕ! ПОДОЖДИТЕ!</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Играть</translation>
    </message>
    <message>
        <source>Starts the game and closes the launcher</source>
        <translation>Запускает игру и закрывает программу запуска</translation>
    </message>
    <message>
        <source>Full check</source>
        <translation>Полная проверка</translation>
    </message>
    <message>
        <source>Checks every game file and downloads those that differ</source>
        <translation>Проверяет все файлы игры и загружает отличающиеся</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Closes the launcher</source>
        <translation>Закрывает программу запуска</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Pauses the downloads</source>
        <translation>Приостанавливает загрузку</translation>
    </message>
    <message>
        <source>Limit: none</source>
        <translation>Предел: нет</translation>
    </message>
    <message>
        <source>Limit: %1 MB/s</source>
        <translation>Предел: %1 МБ/с</translation>
    </message>
    <message>
        <source>Limit: %1 KB/s</source>
        <translation>Предел: %1 КБ/с</translation>
    </message>
    <message>
        <source>The most the downloads may take: none, 1 MB/s or 5 MB/s; it applies from the next pass</source>
        <translation>Сколько могут занимать загрузки: без предела, 1 МБ/с или 5 МБ/с; действует со следующей проверки</translation>
    </message>
    <message>
        <source>Continues the downloads where they stopped</source>
        <translation>Продолжает загрузку с того места, где она остановилась</translation>
    </message>
    <message>
        <source>Game options</source>
        <translation>Настройки игры</translation>
    </message>
    <message>
        <source>Opens the game's video and party options</source>
        <translation>Открывает настройки изображения и группы</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>File download</source>
        <translation>Загрузка файла</translation>
    </message>
    <message>
        <source>Progress of the file being downloaded</source>
        <translation>Ход загрузки текущего файла</translation>
    </message>
    <message>
        <source>Total progress</source>
        <translation>Общий прогресс</translation>
    </message>
    <message>
        <source>Progress of the whole check</source>
        <translation>Ход всей проверки</translation>
    </message>
    <message>
        <source>Update status</source>
        <translation>Состояние обновления</translation>
    </message>
    <message>
        <source>Details of the update</source>
        <translation>Подробности обновления</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>Opens this run's log in the desktop's viewer</source>
        <translation>Открывает журнал этого запуска в программе просмотра рабочего стола</translation>
    </message>
</context>
<context>
    <name>orvane::OptionsDialog</name>
    <message>
        <source>Game options</source>
        <translation>Настройки игры</translation>
    </message>
    <message>
        <source>Resolution :</source>
        <translation>Разрешение :</translation>
    </message>
    <message>
        <source>Color quality :</source>
        <translation>Цвет :</translation>
    </message>
    <message>
        <source>Refresh rate :</source>
        <translation>Частота :</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Loot :</source>
        <translation>Добыча :</translation>
    </message>
    <message>
        <source>Low Details</source>
        <translation>Мин. детали</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Весь экран</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>The game's screen size</source>
        <translation>Размер экрана игры</translation>
    </message>
    <message>
        <source>Color quality</source>
        <translation>Качество цвета</translation>
    </message>
    <message>
        <source>Bits per pixel of the game's picture</source>
        <translation>Бит на пиксель изображения игры</translation>
    </message>
    <message>
        <source>Refresh rate</source>
        <translation>Частота обновления</translation>
    </message>
    <message>
        <source>How often the screen is redrawn in full screen</source>
        <translation>Как часто обновляется экран в полноэкранном режиме</translation>
    </message>
    <message>
        <source>Loot</source>
        <translation>Добыча</translation>
    </message>
    <message>
        <source>How the party shares what it finds</source>
        <translation>Как группа делит найденное</translation>
    </message>
    <message>
        <source>Keeps the frame rate up with less detail</source>
        <translation>Сохраняет частоту кадров ценой детализации</translation>
    </message>
    <message>
        <source>Starts the game in full screen</source>
        <translation>Запускает игру во весь экран</translation>
    </message>
    <message>
        <source>Saves the options in the game's option file and closes</source>
        <translation>Сохраняет настройки в файл настроек игры и закрывает окно</translation>
    </message>
    <message>
        <source>Closes without saving</source>
        <translation>Закрывает окно без сохранения</translation>
    </message>
</context>
<context>
    <name>GameOptions</name>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Гц</translation>
    </message>
    <message>
        <source>%1 Bit</source>
        <translation>%1 бит</translation>
    </message>
    <message>
        <source>Finders Keepers</source>
        <translation>Нашедшему</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Случайно</translation>
    </message>
    <message>
        <source>Random including spoil</source>
        <translation>Случайно, с трофеями</translation>
    </message>
    <message>
        <source>By turn</source>
        <translation>По очереди</translation>
    </message>
    <message>
        <source>By turn including spoil</source>
        <translation>По очереди, с трофеями</translation>
    </message>
</context>
<context>
    <name>UpdateSession</name>
    <message>
        <source>Needs %1 free on %2, %3 available</source>
        <translation>Нужно %1 свободного места на %2, доступно %3</translation>
    </message>
    <message>
        <source>ERROR: not enough room on the disk</source>
        <translation>ОШИБКА: недостаточно места на диске</translation>
    </message>
    <message>
        <source>The disk is full: %1</source>
        <translation>Диск заполнен: %1</translation>
    </message>
    <message>
        <source>ERROR: LST file not found</source>
        <translation>ОШИБКА: файл списка обновлений не найден</translation>
    </message>
    <message>
        <source>ERROR: the update list was refused</source>
        <translation>ОШИБКА: список обновлений отклонён</translation>
    </message>
    <message>
        <source>All the files have been updated</source>
        <translation>Все файлы обновлены</translation>
    </message>
    <message>
        <source>no mirror serves a current release</source>
        <translation>ни одно зеркало не раздаёт текущий выпуск</translation>
    </message>
    <message>
        <source>no source sent it within %1 s</source>
        <translation>ни один источник не передал его за %1 с</translation>
    </message>
    <message>
        <source>The update list could not be fetched: %1</source>
        <translation>Не удалось получить список обновлений: %1</translation>
    </message>
    <message>
        <source>Checking %1 of %2 files</source>
        <translation>Проверка: %1 из %2 файлов</translation>
    </message>
    <message>
        <source>ERROR: %1 could not be updated</source>
        <translation>ОШИБКА: не удалось обновить %1</translation>
    </message>
    <message>
        <source>1 file could not be updated: %1</source>
        <translation>Не удалось обновить 1 файл: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be updated: %1</source>
        <translation>
            <numerusform>Не удалось обновить %n файл: %1</numerusform>
            <numerusform>Не удалось обновить %n файла: %1</numerusform>
            <numerusform>Не удалось обновить %n файлов: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>1 game file is missing: FULL CHECK downloads them</source>
        <translation>Не хватает 1 файла игры: ПОЛНАЯ ПРОВЕРКА загрузит его</translation>
    </message>
    <message numerus="yes">
        <source>%n game files are missing: FULL CHECK downloads them</source>
        <translation>
            <numerusform>Не хватает %n файла игры: ПОЛНАЯ ПРОВЕРКА загрузит их</numerusform>
            <numerusform>Не хватает %n файлов игры: ПОЛНАЯ ПРОВЕРКА загрузит их</numerusform>
            <numerusform>Не хватает %n файлов игры: ПОЛНАЯ ПРОВЕРКА загрузит их</numerusform>
        </translation>
    </message>
    <message>
        <source>Up to date, but the login names could not be pointed at the server</source>
        <translation>Всё обновлено, но имена серверов входа не удалось направить на сервер</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>Всё обновлено</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>неизвестная ошибка</translation>
    </message>
    <message>
        <source>the download ended before it was complete</source>
        <translation>загрузка закончилась, не дойдя до конца</translation>
    </message>
</context>
<context>
    <name>Download</name>
    <message>
        <source>cannot resolve the host %1</source>
        <translation>не удаётся найти узел %1</translation>
    </message>
    <message>
        <source>connection refused by %1</source>
        <translation>%1 отклонил соединение</translation>
    </message>
    <message>
        <source>%1 did not answer in time</source>
        <translation>%1 не ответил вовремя</translation>
    </message>
    <message>
        <source>%1 sent %2 KB in %3 s, slower than %4 KB/s</source>
        <translation>%1 передал %2 КБ за %3 с, медленнее %4 КБ/с</translation>
    </message>
    <message>
        <source>the proxy %1 refused the connection</source>
        <translation>прокси-сервер %1 отклонил соединение</translation>
    </message>
    <message>
        <source>the TLS certificate of %1 is not trusted</source>
        <translation>сертификату TLS узла %1 нет доверия</translation>
    </message>
    <message>
        <source>HTTP %1: not on the server</source>
        <translation>HTTP %1: файла нет на сервере</translation>
    </message>
    <message>
        <source>HTTP %1 from %2</source>
        <translation>HTTP %1 от %2</translation>
    </message>
    <message>
        <source>the answer is longer than the file can be</source>
        <translation>ответ длиннее, чем может быть файл</translation>
    </message>
    <message>
        <source>%1 redirects without end</source>
        <translation>%1 перенаправляет без конца</translation>
    </message>
    <message>
        <source>%1 redirects to an address the launcher does not follow</source>
        <translation>%1 перенаправляет на адрес, по которому программа запуска не переходит</translation>
    </message>
    <message>
        <source>the transfer from %1 broke off (%2)</source>
        <translation>передача с %1 прервалась (%2)</translation>
    </message>
    <message>
        <source>The network library could not be initialised</source>
        <translation>Сетевую библиотеку не удалось запустить</translation>
    </message>
</context>
<context>
    <name>NewsFetch</name>
    <message>
        <source>The news could not be fetched</source>
        <translation>Не удалось загрузить новости</translation>
    </message>
    <message>
        <source>The news could not be fetched from %1: %2</source>
        <translation>Не удалось загрузить новости с %1: %2</translation>
    </message>
    <message>
        <source>not a web address</source>
        <translation>это не веб-адрес</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>загрузка остановлена</translation>
    </message>
    <message>
        <source>%1 was not fetched</source>
        <translation>%1 не загружен</translation>
    </message>
</context>
<context>
    <name>PassReporter</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
    <message>
        <source> · %1:%2 left</source>
        <translation> · осталось %1:%2</translation>
    </message>
</context>
<context>
    <name>GameLaunch</name>
    <message>
        <source>The game cannot be started: %1 is missing. A full check brings it back.</source>
        <translation>Игру нельзя запустить: нет файла %1. Полная проверка вернёт его.</translation>
    </message>
    <message>
        <source>The game cannot be started: it is a Windows program, and wine, which runs it here, is not installed.</source>
        <translation>Игру нельзя запустить: это программа для Windows, а wine, который запускает её здесь, не установлен.</translation>
    </message>
</context>
<context>
    <name>ArchiveHashes</name>
    <message>
        <source>the signed update list gives no SHA-256 for it</source>
        <translation>подписанный список обновлений не даёт для него SHA-256</translation>
    </message>
    <message>
        <source>its archive is %1 bytes with SHA-256 %2, the signed list says %3 bytes with %4</source>
        <translation>его архив: %1 байт с SHA-256 %2, а в подписанном списке: %3 байт с %4</translation>
    </message>
    <message>
        <source>the file in its archive has SHA-256 %1, the signed list says %2</source>
        <translation>у файла в его архиве SHA-256 %1, а в подписанном списке %2</translation>
    </message>
</context>
<context>
    <name>ArchiveReader</name>
    <message>
        <source>uses %1, which this launcher cannot read; %2</source>
        <translation>использует %1, что эта программа запуска прочитать не может; %2</translation>
    </message>
    <message>
        <source>an unknown method (ID %1)</source>
        <translation>неизвестный метод (ID %1)</translation>
    </message>
    <message>
        <source>publish with LZMA2 instead</source>
        <translation>опубликуйте с LZMA2</translation>
    </message>
    <message>
        <source>publish without it</source>
        <translation>опубликуйте без него</translation>
    </message>
    <message>
        <source>the %1 filter</source>
        <translation>фильтр %1</translation>
    </message>
    <message>
        <source>the %1 method</source>
        <translation>метод %1</translation>
    </message>
    <message>
        <source>the %1 filter with %2</source>
        <translation>фильтр %1 с %2</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>не хватает памяти</translation>
    </message>
    <message>
        <source>an item's name cannot be read</source>
        <translation>имя элемента не читается</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is encrypted</source>
        <translation>«%1» зашифрован</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder</source>
        <translation>«%1» — папка</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a link</source>
        <translation>«%1» — ссылка</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a plain file</source>
        <translation>«%1» — не обычный файл</translation>
    </message>
    <message>
        <source>7z is not supported</source>
        <translation>7z не поддерживается</translation>
    </message>
    <message>
        <source>not a 7z archive</source>
        <translation>не архив 7z</translation>
    </message>
    <message>
        <source>damaged or truncated archive</source>
        <translation>архив повреждён или обрезан</translation>
    </message>
    <message>
        <source>damaged or truncated data</source>
        <translation>данные повреждены или обрезаны</translation>
    </message>
</context>
<context>
    <name>ChecksumsAhead</name>
    <message>
        <source>stopped</source>
        <translation>остановлено</translation>
    </message>
</context>
<context>
    <name>Crc</name>
    <message>
        <source>%1: not a plain file</source>
        <translation>%1: не обычный файл</translation>
    </message>
    <message>
        <source>%1: a link, not a plain file</source>
        <translation>%1: ссылка, а не обычный файл</translation>
    </message>
    <message>
        <source>%1: became shorter while it was read</source>
        <translation>%1: файл стал короче, пока его читали</translation>
    </message>
</context>
<context>
    <name>Ed25519</name>
    <message>
        <source>'%1' is not the base64 of a 32-byte Ed25519 public key</source>
        <translation>«%1» — не base64 32-байтного открытого ключа Ed25519</translation>
    </message>
</context>
<context>
    <name>EntryUpdate</name>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>'%1' is a link or not a folder</source>
        <translation>«%1» — ссылка или не папка</translation>
    </message>
    <message>
        <source>'%1' is not a plain file</source>
        <translation>«%1» — не обычный файл</translation>
    </message>
    <message>
        <source>checksum mismatch: its archive holds %1 bytes with CRC-32 %2, the manifest says %3</source>
        <translation>контрольная сумма не совпадает: в его архиве %1 байт с CRC-32 %2, а в списке обновлений %3</translation>
    </message>
</context>
<context>
    <name>Manifest</name>
    <message>
        <source>the path '%1' is absolute or leads out of the game folder</source>
        <translation>путь «%1» абсолютный или ведёт за пределы папки игры</translation>
    </message>
    <message>
        <source>the path '%1' names a folder, not a file</source>
        <translation>путь «%1» указывает на папку, а не на файл</translation>
    </message>
    <message>
        <source>too few fields in '%1'</source>
        <translation>слишком мало полей в «%1»</translation>
    </message>
    <message>
        <source>its [sha256] value '%1' is not &quot;size|SHA-256|SHA-256&quot;</source>
        <translation>его значение [sha256] «%1» не имеет вида &quot;size|SHA-256|SHA-256&quot;</translation>
    </message>
    <message>
        <source>the [sha256] section has no %1</source>
        <translation>в разделе [sha256] нет %1</translation>
    </message>
    <message>
        <source>format '%1' is not a number</source>
        <translation>format «%1» — не число</translation>
    </message>
    <message>
        <source>serial '%1' is not a decimal number</source>
        <translation>serial «%1» — не десятичное число</translation>
    </message>
    <message>
        <source>expires '%1' is not a time YYYY-MM-DDTHH:MM:SSZ</source>
        <translation>expires «%1» — не время вида YYYY-MM-DDTHH:MM:SSZ</translation>
    </message>
    <message>
        <source>its path is empty or too long</source>
        <translation>его путь пуст или слишком длинный</translation>
    </message>
    <message>
        <source>its path holds a character an address cannot carry as it is</source>
        <translation>в его пути есть символ, который адрес не может передать как есть</translation>
    </message>
    <message>
        <source>its path is not a plain relative path</source>
        <translation>его путь — не простой относительный путь</translation>
    </message>
    <message>
        <source>objects '%1' is not a folder ending in &quot;/&quot;</source>
        <translation>objects '%1' — не папка, оканчивающаяся на &quot;/&quot;</translation>
    </message>
    <message>
        <source>objects '%1' is not a plain relative folder path</source>
        <translation>objects '%1' — не простой относительный путь к папке</translation>
    </message>
</context>
<context>
    <name>ManifestTrust</name>
    <message>
        <source>The update list is not signed by this server</source>
        <translation>Список обновлений не подписан этим сервером</translation>
    </message>
    <message>
        <source>The update list is older than one already installed</source>
        <translation>Список обновлений старше уже установленного</translation>
    </message>
    <message>
        <source>The update list has expired</source>
        <translation>Срок действия списка обновлений истёк</translation>
    </message>
    <message>
        <source>it carries no signature</source>
        <translation>у него нет подписи</translation>
    </message>
    <message>
        <source>content after the signature lines: %1</source>
        <translation>содержимое после строк подписи: %1</translation>
    </message>
    <message>
        <source>the signature by key %1 does not match the list</source>
        <translation>подпись ключом %1 не соответствует списку</translation>
    </message>
    <message>
        <source>it is signed only by unknown keys (%1)</source>
        <translation>он подписан только неизвестными ключами (%1)</translation>
    </message>
    <message>
        <source>its [release] cannot be read: %1</source>
        <translation>его раздел [release] не читается: %1</translation>
    </message>
    <message>
        <source>its [release] names no format 1 list with a serial</source>
        <translation>его раздел [release] не называет список формата 1 с серийным номером</translation>
    </message>
    <message>
        <source>its serial %1 is lower than %2, accepted before</source>
        <translation>его серийный номер %1 меньше принятого ранее %2</translation>
    </message>
    <message>
        <source>its serial %1 was accepted before with other content</source>
        <translation>его серийный номер %1 уже был принят ранее с другим содержимым</translation>
    </message>
    <message>
        <source>it carries no signature, and signed release %1 was accepted before</source>
        <translation>у него нет подписи, а ранее был принят подписанный выпуск %1</translation>
    </message>
    <message>
        <source>it expired at %1</source>
        <translation>срок его действия истёк %1</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 в %2</translation>
    </message>
    <message>
        <source>it is signed only by keys that neither are a root key nor are in the key list (serial %1): %2</source>
        <translation>он подписан только ключами, которых нет ни среди корневых, ни в списке ключей (серийный номер %1): %2</translation>
    </message>
    <message>
        <source>it is signed only by unknown keys (%1), and the key list cannot be had: %2</source>
        <translation>он подписан только неизвестными ключами (%1), а список ключей получить нельзя: %2</translation>
    </message>
    <message>
        <source>its signing key expired by the key list (serial %1): %2</source>
        <translation>срок его ключа подписи истёк по списку ключей (серийный номер %1): %2</translation>
    </message>
    <message>
        <source>the key list cannot be read: %1</source>
        <translation>список ключей не читается: %1</translation>
    </message>
    <message>
        <source>the key list carries no signature</source>
        <translation>список ключей не подписан</translation>
    </message>
    <message>
        <source>the key list has content after its signature lines: %1</source>
        <translation>в списке ключей есть содержимое после строк подписи: %1</translation>
    </message>
    <message>
        <source>the key list is signed by no root key this launcher trusts (%1)</source>
        <translation>список ключей не подписан ни одним корневым ключом, которому доверяет этот лаунчер (%1)</translation>
    </message>
    <message>
        <source>the key list's serial %1 is lower than %2, accepted before</source>
        <translation>серийный номер списка ключей %1 меньше принятого ранее %2</translation>
    </message>
    <message>
        <source>the key list's serial %1 was accepted before with other content</source>
        <translation>список ключей с серийным номером %1 уже принимался с другим содержимым</translation>
    </message>
    <message>
        <source>the key list's signature by root key %1 does not match it</source>
        <translation>подпись списка ключей корневым ключом %1 ему не соответствует</translation>
    </message>
</context>
<context>
    <name>PartialFile</name>
    <message>
        <source>Cannot create file &quot;%1&quot;</source>
        <translation>Не удаётся создать файл «%1»</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;</source>
        <translation>Не удаётся записать файл «%1»</translation>
    </message>
</context>
<context>
    <name>PatchApply</name>
    <message>
        <source>the patch's result has no size</source>
        <translation>у результата патча нет размера</translation>
    </message>
    <message>
        <source>damaged patch: %1</source>
        <translation>повреждённый патч: %1</translation>
    </message>
    <message>
        <source>damaged patch: bytes after its frame</source>
        <translation>повреждённый патч: байты после его кадра</translation>
    </message>
    <message>
        <source>damaged patch: it does not name the size it rebuilds</source>
        <translation>повреждённый патч: он не называет размер, который восстанавливает</translation>
    </message>
    <message>
        <source>the patch rebuilds %1 bytes, the file has %2</source>
        <translation>патч восстанавливает %1 байт, а у файла %2</translation>
    </message>
    <message>
        <source>out of memory for the patch</source>
        <translation>не хватает памяти для патча</translation>
    </message>
    <message>
        <source>the patch cannot be applied: %1</source>
        <translation>патч не удаётся применить: %1</translation>
    </message>
    <message>
        <source>the patch rebuilt %1 bytes, the file has %2</source>
        <translation>патч восстановил %1 байт, а у файла %2</translation>
    </message>
</context>
<context>
    <name>PatchEntry</name>
    <message>
        <source>the entry has no signed hashes and size to check a patch's result against</source>
        <translation>у записи нет подписанных хешей и размера, чтобы проверить результат патча</translation>
    </message>
    <message>
        <source>patch %1 has %2 bytes, the manifest says %3</source>
        <translation>у патча %1 %2 байт, а в списке обновлений %3</translation>
    </message>
    <message>
        <source>patch %1 does not match its SHA-256</source>
        <translation>патч %1 не соответствует своему SHA-256</translation>
    </message>
    <message>
        <source>the file rebuilt by patch %1 does not match its signed SHA-256</source>
        <translation>файл, восстановленный патчем %1, не соответствует подписанному SHA-256</translation>
    </message>
</context>
<context>
    <name>ResumeRecord</name>
    <message>
        <source>Cannot write file &quot;%1&quot;</source>
        <translation>Не удаётся записать файл «%1»</translation>
    </message>
</context>
<context>
    <name>SelfUpdate</name>
    <message>
        <source>Not a plain file name: %1</source>
        <translation>Не простое имя файла: %1</translation>
    </message>
    <message>
        <source>The launcher's folder cannot be named in a script: %1</source>
        <translation>Папку программы запуска нельзя назвать в сценарии: %1</translation>
    </message>
    <message>
        <source>Unable to write %1: %2</source>
        <translation>Не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>The update of %1 could not be downloaded: %2</source>
        <translation>Обновление %1 не удалось загрузить: %2</translation>
    </message>
    <message>
        <source>The update of %1 was refused: %2</source>
        <translation>Обновление %1 отклонено: %2</translation>
    </message>
    <message>
        <source>%1 has %2 bytes with checksum %3, but checksum %4 is expected</source>
        <translation>%1 содержит %2 байт с контрольной суммой %3, а ожидается контрольная сумма %4</translation>
    </message>
    <message>
        <source>the download ended early</source>
        <translation>загрузка закончилась раньше времени</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Copy orvane, orvane-script and orvane.png into the game folder (the folder that holds the game's system folder) and start orvane from there.</source>
        <translation>Скопируйте orvane, orvane-script и orvane.png в папку игры (ту, где лежит папка system игры) и запускайте orvane оттуда.</translation>
    </message>
    <message>
        <source>This launcher is an installed copy in %1; it runs only from a game folder, which it keeps up to date. %2</source>
        <translation>Эта программа запуска — установленная копия в %1; она работает только из папки игры, которую поддерживает в актуальном состоянии. %2</translation>
    </message>
    <message>
        <source>The launcher keeps the game folder it runs from up to date, but %1 cannot be written (%2). %3</source>
        <translation>Программа запуска обновляет папку игры, из которой запущена, но в %1 нельзя писать (%2). %3</translation>
    </message>
    <message>
        <source>The launcher keeps the game folder it runs from up to date, but it cannot write there (%1). Copy orvane.exe into the game folder (the folder that holds the game&apos;s system folder) and start it from there.</source>
        <translation>Программа запуска обновляет папку игры, из которой запущена, но писать туда не может (%1). Скопируйте orvane.exe в папку игры (ту, в которой лежит папка system игры) и запустите его оттуда.</translation>
    </message>
</context>
<context>
    <name>Sha256</name>
    <message>
        <source>Cannot read %1</source>
        <translation>Не удаётся прочитать %1</translation>
    </message>
</context>
<context>
    <name>Transfers</name>
    <message>
        <source>no mirror is left to ask for %1</source>
        <translation>не осталось зеркал, у которых можно запросить %1</translation>
    </message>
    <message>
        <source>The download could not be started</source>
        <translation>Загрузку не удалось начать</translation>
    </message>
    <message>
        <source>The download failed: %1</source>
        <translation>Загрузка прервалась: %1</translation>
    </message>
    <message>
        <source>the download did not end in time</source>
        <translation>загрузка не закончилась вовремя</translation>
    </message>
</context>
<context>
    <name>Unpack</name>
    <message>
        <source>Cannot unpack &quot;%1&quot;: %2</source>
        <translation>Не удаётся распаковать «%1»: %2</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;</source>
        <translation>Не удаётся записать файл «%1»</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>остановлено</translation>
    </message>
    <message>
        <source>not enough memory to unpack it</source>
        <translation>не хватает памяти, чтобы его распаковать</translation>
    </message>
    <message>
        <source>the content is larger than %1 bytes</source>
        <translation>содержимое больше %1 байт</translation>
    </message>
    <message>
        <source>it holds no item</source>
        <translation>в нём нет ни одного элемента</translation>
    </message>
    <message>
        <source>it holds &quot;%1&quot; instead of &quot;%2&quot;</source>
        <translation>в нём «%1» вместо «%2»</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;</source>
        <translation>Не удаётся создать файл «%1»</translation>
    </message>
    <message>
        <source>it holds more than one item</source>
        <translation>в нём больше одного элемента</translation>
    </message>
    <message>
        <source>&quot;%1&quot; holds %2 bytes, more than %3</source>
        <translation>«%1» содержит %2 байт, больше чем %3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; needs %2 of room on the disk, %3 are free</source>
        <translation>«%1» нужно %2 места на диске, свободно %3</translation>
    </message>
</context>
<context>
    <name>StateFolder</name>
    <message>
        <source>%1 is not a folder that only you can open</source>
        <translation>%1 — не папка, которую можете открыть только вы</translation>
    </message>
</context>
<context>
    <name>Branding</name>
    <message>
        <source>a chunk runs past the end of the file</source>
        <translation>блок выходит за конец файла</translation>
    </message>
    <message>
        <source>the file ends before its last chunk</source>
        <translation>файл обрывается до последнего блока</translation>
    </message>
    <message>
        <source>cannot be decoded: %1</source>
        <translation>не декодируется: %1</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>не открывается</translation>
    </message>
    <message>
        <source>cannot be opened: %1</source>
        <translation>не открывается: %1</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>не читается</translation>
    </message>
    <message>
        <source>has %1 pixels, more than %2</source>
        <translation>имеет %1 пикселей, больше чем %2</translation>
    </message>
    <message>
        <source>has an outline that differs from the 1x picture&apos;s at %1 pixels (at most %2 may)</source>
        <translation>имеет контур, отличающийся от контура картинки 1x в %1 пикселях (допустимо не более %2)</translation>
    </message>
    <message>
        <source>has no key colour #%1 (the colour of its top left pixel) at its corner %2,%3: the window&apos;s outline would not be cut there</source>
        <translation>не содержит ключевого цвета #%1 (цвета её левого верхнего пикселя) в углу %2,%3: контур окна там не будет вырезан</translation>
    </message>
    <message>
        <source>is %1 pixels, the window needs %2</source>
        <translation>имеет размер %1 пикселей, окну нужен %2</translation>
    </message>
    <message>
        <source>is a link; only a plain folder is read</source>
        <translation>— ссылка; читается только обычная папка</translation>
    </message>
    <message>
        <source>is a link; only plain files are read</source>
        <translation>— ссылка; читаются только обычные файлы</translation>
    </message>
    <message>
        <source>is larger than %1 bytes</source>
        <translation>больше %1 байт</translation>
    </message>
    <message>
        <source>is missing: each picture comes at 1x and 2x, and a button with all three looks</source>
        <translation>отсутствует: каждая картинка нужна в 1x и 2x, а кнопка — во всех трёх видах</translation>
    </message>
    <message>
        <source>is mostly its key colour #%1: less than half of it would be the window</source>
        <translation>почти целиком ключевого цвета #%1: окном стало бы меньше половины картинки</translation>
    </message>
    <message>
        <source>is not a PNG picture</source>
        <translation>не является картинкой PNG</translation>
    </message>
    <message>
        <source>is not a folder</source>
        <translation>не является папкой</translation>
    </message>
    <message>
        <source>is not a plain file</source>
        <translation>не является обычным файлом</translation>
    </message>
</context>
</TS>
