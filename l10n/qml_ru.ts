<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Client Version: </source>
        <translation>Версия программы: </translation>
    </message>
    <message>
        <source>ZarerOruviv</source>
        <translation>ZarerOruviv</translation>
    </message>
    <message>
        <source>Programm for remote control radio transceivers</source>
        <translation>Программа для удалённой работы на любительских трансиверах</translation>
    </message>
    <message>
        <source>About authors</source>
        <translation>Разработчики: команда ZarerOruviv.  
Построено на Qt, PortAudio, Opus, MessagePack и log4cplus.</translation>
    </message>
    <message>
        <source>Space (held)</source>
        <translation>Пробел (удерживать)</translation>
    </message>
    <message>
        <source>transmit</source>
        <translation>передача</translation>
    </message>
    <message>
        <source>0-9 . , Enter</source>
        <translation>0-9 . , Enter</translation>
    </message>
    <message>
        <source>type a frequency in kHz, or in MHz with a point (14074 or 14.074); Escape drops it</source>
        <translation>ввод частоты в кГц, или в МГц с точкой (14074 или 14.074); Escape отменяет</translation>
    </message>
    <message>
        <source>Up / Down</source>
        <translation>Вверх / Вниз</translation>
    </message>
    <message>
        <source>tune by the step</source>
        <translation>перестройка на шаг</translation>
    </message>
    <message>
        <source>Page Up / Page Down</source>
        <translation>Page Up / Page Down</translation>
    </message>
    <message>
        <source>tune by ten steps</source>
        <translation>перестройка на десять шагов</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>VFO A or VFO B for the keys above</source>
        <translation>VFO A или VFO B для клавиш выше</translation>
    </message>
    <message>
        <source>B / Shift+B</source>
        <translation>B / Shift+B</translation>
    </message>
    <message>
        <source>band up / down</source>
        <translation>диапазон выше / ниже</translation>
    </message>
    <message>
        <source>M / Shift+M</source>
        <translation>M / Shift+M</translation>
    </message>
    <message>
        <source>next / previous mode</source>
        <translation>следующий / предыдущий вид модуляции</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>swap VFO A and VFO B</source>
        <translation>поменять местами VFO A и VFO B</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>split on / off</source>
        <translation>разнос частот (split) вкл / выкл</translation>
    </message>
    <message>
        <source>F1 F4 F5 F8, Escape</source>
        <translation>F1 F4 F5 F8, Escape</translation>
    </message>
    <message>
        <source>in the CW window: send a memory, stop (twice: clear)</source>
        <translation>в окне CW: передать сообщение из памяти, остановить (дважды: очистить)</translation>
    </message>
    <message>
        <source>Keys of the panel</source>
        <translation>Клавиши панели</translation>
    </message>
</context>
<context>
    <name>App</name>
    <message>
        <source>Information message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Wrong login or password? They are set in %1, fields &quot;%2&quot; and &quot;%3&quot;. Click here to open it.</source>
        <translation>Неверный логин или пароль? Они задаются в окне «%1», поля «%2» и «%3». Нажмите здесь, чтобы открыть его.</translation>
    </message>
    <message>
        <source>link round trip</source>
        <translation>Задержка туда и обратно: %1 мс</translation>
    </message>
    <message>
        <source>link loss</source>
        <translation>Потери: %1 %</translation>
    </message>
    <message>
        <source>link jitter</source>
        <translation>Джиттер: %1 мс</translation>
    </message>
    <message>
        <source>link buffer depth</source>
        <translation>Буфер джиттера: %1 мс</translation>
    </message>
    <message>
        <source>link rates</source>
        <translation>Приём / передача: %1 / %2 кбит/с</translation>
    </message>
    <message>
        <source>link clock offset</source>
        <translation>Сдвиг часов: %1 мс</translation>
    </message>
</context>
<context>
    <name>AudioApiModel</name>
    <message>
        <source>disabled</source>
        <translation>отключено</translation>
    </message>
</context>
<context>
    <name>AudioConfig</name>
    <message>
        <source>Audio config</source>
        <comment>Config widget title</comment>
        <translation>Звук</translation>
    </message>
    <message>
        <source>Api</source>
        <translation>Драйвер</translation>
    </message>
    <message>
        <source>Audio api select</source>
        <translation>Выбор звукового драйвера</translation>
    </message>
    <message>
        <source>input audio device</source>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>audio input tip</source>
        <translation>Выбор микрофона</translation>
    </message>
    <message>
        <source>output audio device</source>
        <translation>Динамики</translation>
    </message>
    <message>
        <source>audio output tip</source>
        <translation>Выбор динамиков</translation>
    </message>
    <message>
        <source>rx audio buffer length (1=20ms)</source>
        <translation>Длина буфера (1=20 мс)</translation>
    </message>
    <message>
        <source>audio buffer lenngth (RX)</source>
        <translation>Длина звукового буфера при приёме (1=20 мс)</translation>
    </message>
</context>
<context>
    <name>AudioDeviceModel</name>
    <message>
        <source>disabled</source>
        <translation>отключено</translation>
    </message>
</context>
<context>
    <name>BufferLengthBox</name>
    <message>
        <source>Auto buffer length</source>
        <translation>Авто</translation>
    </message>
</context>
<context>
    <name>CWInput</name>
    <message>
        <source>Input text to send</source>
        <translation>Введите текст для передачи</translation>
    </message>
</context>
<context>
    <name>CWWindow</name>
    <message>
        <source>CW window title</source>
        <translation>Окно режима CW</translation>
    </message>
</context>
<context>
    <name>CWWindowForm.ui</name>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>F4</source>
        <translation>F4</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>F8</source>
        <translation>F8</translation>
    </message>
    <message>
        <source>WPM</source>
        <translation>WPM</translation>
    </message>
    <message>
        <source>The radio is not in CW mode: nothing is sent.</source>
        <translation>Трансивер не в режиме CW: ничего не передаётся.</translation>
    </message>
    <message>
        <source>No link to the remote box: what is typed is not sent.</source>
        <translation>Нет связи с удалённым блоком: набранный текст не передаётся.</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>confirm cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>ControlWindow.ui</name>
    <message>
        <source>CW button</source>
        <translation>Показать или скрыть панель CW</translation>
    </message>
    <message>
        <source>micraphone on/off</source>
        <translation>Микрофон вкл./выкл.</translation>
    </message>
    <message>
        <source>microphone level</source>
        <translation>Уровень микрофона</translation>
    </message>
    <message>
        <source>playback on/off</source>
        <translation>Звук вкл./выкл.</translation>
    </message>
    <message>
        <source>playback level</source>
        <translation>Громкость</translation>
    </message>
    <message>
        <source>Signal level</source>
        <translation>Качество связи</translation>
    </message>
    <message>
        <source>Active modulation</source>
        <translation>Вид модуляции</translation>
    </message>
    <message>
        <source>vFoA</source>
        <translation>Частота VFO-A</translation>
    </message>
    <message>
        <source>ATT button</source>
        <translation>Аттенюатор вкл./выкл.</translation>
    </message>
    <message>
        <source>PRE button</source>
        <translation>Предусилитель вкл./выкл.</translation>
    </message>
    <message>
        <source>vFoB</source>
        <translation>Частота VFO-B</translation>
    </message>
    <message>
        <source>split button</source>
        <translation>Разнос частот (SPLIT) вкл./выкл.</translation>
    </message>
    <message>
        <source>A/B button</source>
        <translation>Переключение между VFO-A и VFO-B</translation>
    </message>
    <message>
        <source>A=B button</source>
        <translation>Записать частоту VFO-A в VFO-B</translation>
    </message>
    <message>
        <source>valcoder toolTip</source>
        <translation>Ручка настройки частоты</translation>
    </message>
    <message>
        <source>Frequency valcoder step</source>
        <translation>Шаг настройки</translation>
    </message>
    <message>
        <source>Active antena select</source>
        <translation>Выбор антенны («A» — автоматически)</translation>
    </message>
    <message>
        <source>Auto antena button</source>
        <translation>Автоматический выбор антенны</translation>
    </message>
    <message>
        <source>Current band</source>
        <translation>Диапазон</translation>
    </message>
    <message>
        <source>push to talk button</source>
        <translation>Передача, пока кнопка нажата (так же действует пробел)</translation>
    </message>
</context>
<context>
    <name>LanguageModel</name>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
</context>
<context>
    <name>LogSaveDialog</name>
    <message>
        <source>Load remote log file</source>
        <translation>Загрузить журналы с удалённого блока</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>There is no folder %1</source>
        <translation>Папки %1 нет</translation>
    </message>
    <message>
        <source>%1 is there already. Replace it?</source>
        <translation>%1 уже есть. Заменить?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Заменить</translation>
    </message>
    <message>
        <source>Log archives</source>
        <translation>Архивы журналов</translation>
    </message>
</context>
<context>
    <name>MeterField</name>
    <message>
        <source>S meter</source>
        <translation>Измеритель уровня сигнала (S-метр)</translation>
    </message>
    <message>
        <source>swr meter</source>
        <translation>Измеритель КСВ</translation>
    </message>
</context>
<context>
    <name>NotConnectedOverlay</name>
    <message>
        <source>Radio is not connected</source>
        <translation>Нет связи
с удалённым блоком</translation>
    </message>
    <message>
        <source>No remote box address is set: enter the address and login in the settings.</source>
        <translation>Адрес удалённого блока не задан: введите адрес и логин в настройках.</translation>
    </message>
    <message>
        <source>Looking for the remote box at %1, port %2. Its address and login are in the settings.</source>
        <translation>Поиск удалённого блока по адресу %1, порт %2. Адрес и логин задаются в настройках.</translation>
    </message>
    <message>
        <source>Open settings</source>
        <translation>Открыть настройки</translation>
    </message>
</context>
<context>
    <name>PanelTexts</name>
    <message>
        <source>AM modulation</source>
        <translation>Амплитудная модуляция (AM)</translation>
    </message>
    <message>
        <source>LSB modulation</source>
        <translation>Нижняя боковая полоса (LSB)</translation>
    </message>
    <message>
        <source>USB modulation</source>
        <translation>Верхняя боковая полоса (USB)</translation>
    </message>
    <message>
        <source>CW modulation</source>
        <translation>Телеграф (CW)</translation>
    </message>
    <message>
        <source>NFM modulation</source>
        <translation>Узкополосная ЧМ (NFM)</translation>
    </message>
    <message>
        <source>FM modulation</source>
        <translation>Широкополосная ЧМ (FM)</translation>
    </message>
    <message>
        <source>step 1</source>
        <translation>Шаг 1 Гц</translation>
    </message>
    <message>
        <source>step 10</source>
        <translation>Шаг 10 Гц</translation>
    </message>
    <message>
        <source>step 50</source>
        <translation>Шаг 50 Гц</translation>
    </message>
    <message>
        <source>step 100</source>
        <translation>Шаг 100 Гц</translation>
    </message>
    <message>
        <source>step 250</source>
        <translation>Шаг 250 Гц</translation>
    </message>
    <message>
        <source>step 500</source>
        <translation>Шаг 500 Гц</translation>
    </message>
    <message>
        <source>step 1k</source>
        <translation>Шаг 1 кГц</translation>
    </message>
    <message>
        <source>step 5k</source>
        <translation>Шаг 5 кГц</translation>
    </message>
    <message>
        <source>step 9k</source>
        <translation>Шаг 9 кГц</translation>
    </message>
    <message>
        <source>antena 1 button</source>
        <translation>Включить антенну №1</translation>
    </message>
    <message>
        <source>antena 2 button</source>
        <translation>Включить антенну №2</translation>
    </message>
    <message>
        <source>antena 3 button</source>
        <translation>Включить антенну №3</translation>
    </message>
    <message>
        <source>antena 4 button</source>
        <translation>Включить антенну №4</translation>
    </message>
    <message>
        <source>antena 5 button</source>
        <translation>Включить антенну №5</translation>
    </message>
    <message>
        <source>antena 6 button</source>
        <translation>Включить антенну №6</translation>
    </message>
    <message>
        <source>antena 7 button</source>
        <translation>Включить антенну №7</translation>
    </message>
    <message>
        <source>antena 8 button</source>
        <translation>Включить антенну №8</translation>
    </message>
    <message>
        <source>band 160</source>
        <translation>Перейти на диапазон 160 м</translation>
    </message>
    <message>
        <source>band 80</source>
        <translation>Перейти на диапазон 80 м</translation>
    </message>
    <message>
        <source>band 40</source>
        <translation>Перейти на диапазон 40 м</translation>
    </message>
    <message>
        <source>band 30</source>
        <translation>Перейти на диапазон 30 м</translation>
    </message>
    <message>
        <source>band 20</source>
        <translation>Перейти на диапазон 20 м</translation>
    </message>
    <message>
        <source>band 17</source>
        <translation>Перейти на диапазон 17 м</translation>
    </message>
    <message>
        <source>band 15</source>
        <translation>Перейти на диапазон 15 м</translation>
    </message>
    <message>
        <source>band 12</source>
        <translation>Перейти на диапазон 12 м</translation>
    </message>
    <message>
        <source>band 10</source>
        <translation>Перейти на диапазон 10 м</translation>
    </message>
    <message>
        <source>band 6</source>
        <translation>Перейти на диапазон 6 м</translation>
    </message>
    <message>
        <source>band 2</source>
        <translation>Перейти на диапазон 2 м</translation>
    </message>
    <message>
        <source>band 0.7</source>
        <translation>Перейти на диапазон 70 см</translation>
    </message>
    <message>
        <source>No radio</source>
        <translation>Трансивер не выбран</translation>
    </message>
    <message>
        <source>transmit timed out</source>
        <translation>Тайм-аут передачи: передатчик выключен через %1</translation>
    </message>
    <message>
        <source>transmit left on</source>
        <translation>Блок оставался на передаче: передача выключена</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 мин</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 с</translation>
    </message>
</context>
<context>
    <name>PanelTopBar</name>
    <message>
        <source>Tranceiver power on/off</source>
        <translation>Включение и выключение трансивера</translation>
    </message>
    <message>
        <source>Change remote settings</source>
        <translation>Настройки удалённого блока</translation>
    </message>
    <message>
        <source>Load remote log file</source>
        <translation>Загрузить журналы с удалённого блока</translation>
    </message>
    <message>
        <source>Settings button</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Disabled</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>PTT</source>
        <translation>PTT</translation>
    </message>
    <message>
        <source>CW</source>
        <translation>CW</translation>
    </message>
</context>
<context>
    <name>RadioEventManager</name>
    <message>
        <source>Authorisation error. </source>
        <translation>Ошибка авторизации. </translation>
    </message>
</context>
<context>
    <name>RemoteConfig</name>
    <message>
        <source>radio select</source>
        <translation>Трансивер</translation>
    </message>
    <message>
        <source>tty port</source>
        <translation>COM-порт трансивера</translation>
    </message>
    <message>
        <source>time turn on pin, sec</source>
        <translation>Удержание вывода включения, с</translation>
    </message>
    <message>
        <source>speed tty</source>
        <translation>Скорость COM-порта</translation>
    </message>
    <message>
        <source>sound card in</source>
        <translation>Звуковой вход</translation>
    </message>
    <message>
        <source>bits tty</source>
        <translation>Биты данных</translation>
    </message>
    <message>
        <source>sound card out</source>
        <translation>Звуковой выход</translation>
    </message>
    <message>
        <source>parity tty</source>
        <translation>Чётность</translation>
    </message>
    <message>
        <source>cw tail time, ms</source>
        <translation>Задержка после CW, мс</translation>
    </message>
    <message>
        <source>stop bits tty</source>
        <translation>Стоповые биты</translation>
    </message>
    <message>
        <source>cw lead time, ms</source>
        <translation>Задержка перед CW, мс</translation>
    </message>
    <message>
        <source>MTU length, bytes</source>
        <translation>Размер MTU, байт</translation>
    </message>
    <message>
        <source>cat rts</source>
        <translation>CAT RTS</translation>
    </message>
    <message>
        <source>invert RTS</source>
        <translation>Инвертировать RTS</translation>
    </message>
    <message>
        <source>compress audio</source>
        <translation>Сжимать звук</translation>
    </message>
    <message>
        <source>cat dtr</source>
        <translation>CAT DTR</translation>
    </message>
    <message>
        <source>invert DTR</source>
        <translation>Инвертировать DTR</translation>
    </message>
    <message>
        <source>send audio in TX</source>
        <translation>Звук во время передачи</translation>
    </message>
    <message>
        <source>autoOff, min</source>
        <translation>Автовыключение через, мин</translation>
    </message>
    <message>
        <source>tx audio buffer (1=20ms)</source>
        <translation>Буфер звука передачи (1=20 мс)</translation>
    </message>
    <message>
        <source>ptt use cat command</source>
        <translation>PTT командой CAT</translation>
    </message>
    <message>
        <source>Box version:</source>
        <translation>Версия прошивки: </translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>Выключить</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Перезагрузить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить блок</translation>
    </message>
    <message>
        <source>confirm power off</source>
        <translation>Блок выключится. Включить его снова из этой программы будет нельзя.</translation>
    </message>
    <message>
        <source>confirm reboot</source>
        <translation>Блок перезапустится и на время пропадёт; связь восстановится сама.</translation>
    </message>
    <message>
        <source>confirm reset</source>
        <translation>Блок будет сброшен и на время пропадёт; связь восстановится сама.</translation>
    </message>
</context>
<context>
    <name>RemoteItemModel</name>
    <message>
        <source>IS_DEFAULT</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Чётная</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Нечётная</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Единица (mark)</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Ноль (space)</translation>
    </message>
</context>
<context>
    <name>RemoteSettingsWindow</name>
    <message>
        <source>Remote config title</source>
        <translation>Настройки удалённого блока</translation>
    </message>
    <message>
        <source>the box is not connected</source>
        <translation>блок не подключён</translation>
    </message>
</context>
<context>
    <name>SerialPortModel</name>
    <message>
        <source>disabled</source>
        <translation>отключено</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Config title</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Address radio</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <source>adress (input area)</source>
        <translation>введите адрес</translation>
    </message>
    <message>
        <source>address input tip</source>
        <translation>IP-адрес блока управления</translation>
    </message>
    <message>
        <source>Login (label)</source>
        <translation>Логин</translation>
    </message>
    <message>
        <source>login</source>
        <translation>логин</translation>
    </message>
    <message>
        <source>login input tip</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>password input tip</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>TCP port</source>
        <translation>TCP-порт</translation>
    </message>
    <message>
        <source>tcp port input tip</source>
        <translation>TCP-порт удалённого блока (по умолчанию 6991)</translation>
    </message>
    <message>
        <source>UDP port</source>
        <translation>UDP-порт</translation>
    </message>
    <message>
        <source>udp port input tip</source>
        <translation>UDP-порт удалённого блока (по умолчанию 6992)</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>language input tip</source>
        <translation>Выбор языка</translation>
    </message>
    <message>
        <source>LogLevel</source>
        <translation>Уровень журнала</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Цветовая тема</translation>
    </message>
    <message>
        <source>off</source>
        <translation>выключен</translation>
    </message>
    <message>
        <source>fatal</source>
        <translation>фатальные ошибки</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ошибки</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>предупреждения</translation>
    </message>
    <message>
        <source>info</source>
        <translation>сведения</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>отладка</translation>
    </message>
    <message>
        <source>trace</source>
        <translation>трассировка</translation>
    </message>
    <message>
        <source>foot switch PORT</source>
        <translation>Порт педали PTT</translation>
    </message>
    <message>
        <source>foot switch port input tip</source>
        <translation>COM-порт педали для PTT</translation>
    </message>
    <message>
        <source>CW port</source>
        <translation>Порт CW-ключа</translation>
    </message>
    <message>
        <source>CW port input tip</source>
        <translation>COM-порт телеграфного ключа</translation>
    </message>
    <message>
        <source>CW Pitch</source>
        <translation>Тон CW</translation>
    </message>
    <message>
        <source>CW pitch freq in HZ</source>
        <translation>Частота тона CW (Гц)</translation>
    </message>
    <message>
        <source>CW Pitch level</source>
        <translation>Громкость тона CW</translation>
    </message>
    <message>
        <source>CW pitch level 0..100%</source>
        <translation>Громкость тона CW 0..100%</translation>
    </message>
    <message>
        <source>Winkey serial port</source>
        <translation>Порт Winkey</translation>
    </message>
    <message>
        <source>winkey port input tip</source>
        <translation>COM-порт Winkey (9600, 8N2)</translation>
    </message>
    <message>
        <source>CAT port</source>
        <translation>Порт CAT</translation>
    </message>
    <message>
        <source>cat port input tip</source>
        <translation>CAT-система (Kenwood TS2000 57600 8N2)</translation>
    </message>
    <message>
        <source>TCI port</source>
        <translation>Порт TCI</translation>
    </message>
    <message>
        <source>tci port input tip</source>
        <translation>Порт сервера TCI для программ на этом компьютере (по умолчанию 40001)</translation>
    </message>
    <message>
        <source>TCI all addresses</source>
        <translation>TCI для других компьютеров</translation>
    </message>
    <message>
        <source>tci all addresses tip</source>
        <translation>Разрешает программам на других компьютерах подключаться к серверу TCI. Любая из них сможет включить передачу: включайте только в сети, которой доверяете</translation>
    </message>
    <message>
        <source>TCI server: not started yet</source>
        <translation>Сервер TCI: ещё не запущен</translation>
    </message>
    <message>
        <source>TCI server: listening on port %1</source>
        <translation>Сервер TCI: ожидает подключений на порту %1</translation>
    </message>
    <message>
        <source>TCI server: cannot listen on port %1 (%2)</source>
        <translation>Сервер TCI: порт %1 недоступен (%2)</translation>
    </message>
    <message>
        <source>transmit time-out, min</source>
        <translation>Тайм-аут передачи, мин</translation>
    </message>
    <message>
        <source>transmit time-out tip</source>
        <translation>Непрерывная передача от любого источника выключается через столько минут (0 — никогда)</translation>
    </message>
    <message>
        <source>TCI clients at once</source>
        <translation>Программ TCI одновременно</translation>
    </message>
    <message>
        <source>tci clients at once tip</source>
        <translation>Сколько программ могут одновременно работать с сервером TCI (от 1 до 8). Каждая узнаёт о всех изменениях и получает звук приёма; передавать может только та, что включила передачу</translation>
    </message>
    <message>
        <source>rigctld server</source>
        <translation>Сервер rigctld</translation>
    </message>
    <message>
        <source>rigctld server tip</source>
        <translation>Сервер по протоколу rigctld из Hamlib: в программе выберите трансивер «Hamlib NET rigctl», адрес 127.0.0.1 и этот порт, последовательный порт не нужен. До 16 программ одновременно</translation>
    </message>
    <message>
        <source>rigctld port</source>
        <translation>Порт rigctld</translation>
    </message>
    <message>
        <source>rigctld port tip</source>
        <translation>Порт сервера rigctld (по умолчанию 4532)</translation>
    </message>
    <message>
        <source>rigctld server: not started yet</source>
        <translation>Сервер rigctld: ещё не запущен</translation>
    </message>
    <message>
        <source>rigctld server: listening on port %1</source>
        <translation>Сервер rigctld: ожидает подключений на порту %1</translation>
    </message>
    <message>
        <source>rigctld server: off</source>
        <translation>Сервер rigctld: выключен</translation>
    </message>
    <message>
        <source>rigctld server: cannot listen on port %1 (%2)</source>
        <translation>Сервер rigctld: не удаётся открыть порт %1 (%2)</translation>
    </message>
    <message>
        <source>rigctld all addresses</source>
        <translation>rigctld для других компьютеров</translation>
    </message>
    <message>
        <source>rigctld all addresses tip</source>
        <translation>Разрешает программам на других компьютерах подключаться к серверу rigctld. Любая из них сможет включить передачу: включайте только в сети, которой доверяете</translation>
    </message>
</context>
<context>
    <name>TCIServer</name>
    <message>
        <source>Tranciever is RX only</source>
        <translation>Передача через TCI запрещена
Трансивер только на приём</translation>
    </message>
</context>
<context>
    <name>TcpClient</name>
    <message>
        <source>Version not supported. Please update box version to %1 - %2</source>
        <translation>Версия блока не поддерживается. Обновите программу блока до версии от %1 до %2</translation>
    </message>
</context>
<context>
    <name>VacConfig</name>
    <message>
        <source>VAC Audio config</source>
        <translation>Виртуальный аудиокабель</translation>
    </message>
    <message>
        <source>Api</source>
        <comment>Vac widget</comment>
        <translation>Драйвер</translation>
    </message>
    <message>
        <source>Audio api select</source>
        <comment>Vac widget</comment>
        <translation>Выбор звукового драйвера</translation>
    </message>
    <message>
        <source>input audio device</source>
        <comment>Vac widget</comment>
        <translation>Вход</translation>
    </message>
    <message>
        <source>audio input tip</source>
        <comment>Vac widget</comment>
        <translation>Выбор устройства звукового входа</translation>
    </message>
    <message>
        <source>output audio device</source>
        <comment>Vac widget</comment>
        <translation>Выход</translation>
    </message>
    <message>
        <source>audio output tip</source>
        <comment>Vac widget</comment>
        <translation>Выбор устройства звукового выхода</translation>
    </message>
    <message>
        <source>vac audio buffer length (1=20ms)</source>
        <translation>Длина буфера (1=20 мс)</translation>
    </message>
    <message>
        <source>vac audio buffer lenngth (RX)</source>
        <translation>Длина звукового буфера при приёме (1=20 мс)</translation>
    </message>
    <message>
        <source>vac output level</source>
        <translation>Уровень выхода</translation>
    </message>
    <message>
        <source>vac output level 0..100%</source>
        <translation>Уровень выхода аудиокабеля 0..100%</translation>
    </message>
    <message>
        <source>vac input level</source>
        <translation>Уровень входа</translation>
    </message>
    <message>
        <source>vac input level 0..100%</source>
        <translation>Уровень входа аудиокабеля 0..100%</translation>
    </message>
</context>
</TS>
