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
</TS>
