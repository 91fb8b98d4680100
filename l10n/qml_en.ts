<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Client Version: </source>
        <translation>Software version: </translation>
    </message>
    <message>
        <source>ZarerOruviv</source>
        <translation>ZarerOruviv</translation>
    </message>
    <message>
        <source>Programm for remote control radio transceivers</source>
        <translation>Software for remote work at ham radio transceivers</translation>
    </message>
    <message>
        <source>About authors</source>
        <translation>Made by the ZarerOruviv developers.  
Built on Qt, PortAudio, Opus, MessagePack and log4cplus.</translation>
    </message>
    <message>
        <source>Space (held)</source>
        <translation>Space (held)</translation>
    </message>
    <message>
        <source>transmit</source>
        <translation>transmit</translation>
    </message>
    <message>
        <source>0-9 . , Enter</source>
        <translation>0-9 . , Enter</translation>
    </message>
    <message>
        <source>type a frequency in kHz, or in MHz with a point (14074 or 14.074); Escape drops it</source>
        <translation>type a frequency in kHz, or in MHz with a point (14074 or 14.074); Escape drops it</translation>
    </message>
    <message>
        <source>Up / Down</source>
        <translation>Up / Down</translation>
    </message>
    <message>
        <source>tune by the step</source>
        <translation>tune by the step</translation>
    </message>
    <message>
        <source>Page Up / Page Down</source>
        <translation>Page Up / Page Down</translation>
    </message>
    <message>
        <source>tune by ten steps</source>
        <translation>tune by ten steps</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>VFO A or VFO B for the keys above</source>
        <translation>VFO A or VFO B for the keys above</translation>
    </message>
    <message>
        <source>B / Shift+B</source>
        <translation>B / Shift+B</translation>
    </message>
    <message>
        <source>band up / down</source>
        <translation>band up / down</translation>
    </message>
    <message>
        <source>M / Shift+M</source>
        <translation>M / Shift+M</translation>
    </message>
    <message>
        <source>next / previous mode</source>
        <translation>next / previous mode</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>swap VFO A and VFO B</source>
        <translation>swap VFO A and VFO B</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>split on / off</source>
        <translation>split on / off</translation>
    </message>
    <message>
        <source>F1 F4 F5 F8, Escape</source>
        <translation>F1 F4 F5 F8, Escape</translation>
    </message>
    <message>
        <source>in the CW window: send a memory, stop (twice: clear)</source>
        <translation>in the CW window: send a memory, stop (twice: clear)</translation>
    </message>
    <message>
        <source>Keys of the panel</source>
        <translation>Keys of the panel</translation>
    </message>
</context>
<context>
    <name>App</name>
    <message>
        <source>Information message</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Wrong login or password? They are set in %1, fields &quot;%2&quot; and &quot;%3&quot;. Click here to open it.</source>
        <translation>Wrong login or password? They are set in %1, fields &quot;%2&quot; and &quot;%3&quot;. Click here to open it.</translation>
    </message>
    <message>
        <source>link round trip</source>
        <translation>Round trip: %1 ms</translation>
    </message>
    <message>
        <source>link loss</source>
        <translation>Loss: %1 %</translation>
    </message>
    <message>
        <source>link jitter</source>
        <translation>Jitter: %1 ms</translation>
    </message>
    <message>
        <source>link buffer depth</source>
        <translation>Jitter buffer: %1 ms</translation>
    </message>
    <message>
        <source>link rates</source>
        <translation>Receive / transmit: %1 / %2 kbit/s</translation>
    </message>
    <message>
        <source>link clock offset</source>
        <translation>Clock offset: %1 ms</translation>
    </message>
</context>
<context>
    <name>AudioApiModel</name>
    <message>
        <source>disabled</source>
        <translation>disabled</translation>
    </message>
</context>
<context>
    <name>AudioConfig</name>
    <message>
        <source>Audio config</source>
        <comment>Config widget title</comment>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Api</source>
        <translation>Driver</translation>
    </message>
    <message>
        <source>Audio api select</source>
        <translation>Audio driver type selector</translation>
    </message>
    <message>
        <source>input audio device</source>
        <translation>Mic</translation>
    </message>
    <message>
        <source>audio input tip</source>
        <translation>Mic selector</translation>
    </message>
    <message>
        <source>output audio device</source>
        <translation>Dynamics</translation>
    </message>
    <message>
        <source>audio output tip</source>
        <translation>Dynamyc selector</translation>
    </message>
    <message>
        <source>rx audio buffer length (1=20ms)</source>
        <translation>Buffer length (1=20ms)</translation>
    </message>
    <message>
        <source>audio buffer lenngth (RX)</source>
        <translation>Audio buffer length in receive mode(1=20ms)</translation>
    </message>
</context>
<context>
    <name>AudioDeviceModel</name>
    <message>
        <source>disabled</source>
        <translation>disabled</translation>
    </message>
</context>
<context>
    <name>BufferLengthBox</name>
    <message>
        <source>Auto buffer length</source>
        <translation>Auto</translation>
    </message>
</context>
<context>
    <name>CWInput</name>
    <message>
        <source>Input text to send</source>
        <translation>Input text for send</translation>
    </message>
</context>
<context>
    <name>CWWindow</name>
    <message>
        <source>CW window title</source>
        <translation>CW mode window</translation>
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
        <translation>The radio is not in CW mode: nothing is sent.</translation>
    </message>
    <message>
        <source>No link to the remote box: what is typed is not sent.</source>
        <translation>No link to the remote box: what is typed is not sent.</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>confirm cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ControlWindow.ui</name>
    <message>
        <source>CW button</source>
        <translation>Show/hide CW work panel</translation>
    </message>
    <message>
        <source>micraphone on/off</source>
        <translation>Mic On/Off</translation>
    </message>
    <message>
        <source>microphone level</source>
        <translation>Mic level</translation>
    </message>
    <message>
        <source>playback on/off</source>
        <translation>Volume On/Off</translation>
    </message>
    <message>
        <source>playback level</source>
        <translation>Volume level</translation>
    </message>
    <message>
        <source>Signal level</source>
        <translation>Signal level</translation>
    </message>
    <message>
        <source>Active modulation</source>
        <translation>Modulation</translation>
    </message>
    <message>
        <source>vFoA</source>
        <translation>Frequency VFO-A</translation>
    </message>
    <message>
        <source>ATT button</source>
        <translation>Attenuator On/Off</translation>
    </message>
    <message>
        <source>PRE button</source>
        <translation>Preamp On/Off</translation>
    </message>
    <message>
        <source>vFoB</source>
        <translation>Frequency VFO-B</translation>
    </message>
    <message>
        <source>split button</source>
        <translation>Split On/Off</translation>
    </message>
    <message>
        <source>A/B button</source>
        <translation>Switch between VFO-A and VFO-B</translation>
    </message>
    <message>
        <source>A=B button</source>
        <translation>Write freq VFO-A to VFO-B</translation>
    </message>
    <message>
        <source>valcoder toolTip</source>
        <translation>Frequency change knob</translation>
    </message>
    <message>
        <source>Frequency valcoder step</source>
        <translation>Freq step</translation>
    </message>
    <message>
        <source>Active antena select</source>
        <translation>Select antenna (&quot;A&quot;-automatic)</translation>
    </message>
    <message>
        <source>Auto antena button</source>
        <translation>Automatic antenna selector mode</translation>
    </message>
    <message>
        <source>Current band</source>
        <translation>Band</translation>
    </message>
    <message>
        <source>push to talk button</source>
        <translation>Transmit while held (Space does the same)</translation>
    </message>
</context>
<context>
    <name>LanguageModel</name>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russian</translation>
    </message>
</context>
<context>
    <name>LogSaveDialog</name>
    <message>
        <source>Load remote log file</source>
        <translation>Load logs from the remote box</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>There is no folder %1</source>
        <translation>There is no folder %1</translation>
    </message>
    <message>
        <source>%1 is there already. Replace it?</source>
        <translation>%1 is there already. Replace it?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Log archives</source>
        <translation>Log archives</translation>
    </message>
</context>
<context>
    <name>MeterField</name>
    <message>
        <source>S meter</source>
        <translation>Signal level meter</translation>
    </message>
    <message>
        <source>swr meter</source>
        <translation>swr meter</translation>
    </message>
</context>
<context>
    <name>NotConnectedOverlay</name>
    <message>
        <source>Radio is not connected</source>
        <translation>Not connected to
the remote box</translation>
    </message>
    <message>
        <source>No remote box address is set: enter the address and login in the settings.</source>
        <translation>No remote box address is set: enter the address and login in the settings.</translation>
    </message>
    <message>
        <source>Looking for the remote box at %1, port %2. Its address and login are in the settings.</source>
        <translation>Looking for the remote box at %1, port %2. Its address and login are in the settings.</translation>
    </message>
    <message>
        <source>Open settings</source>
        <translation>Open settings</translation>
    </message>
</context>
<context>
    <name>PanelTexts</name>
    <message>
        <source>AM modulation</source>
        <translation>AM modulation</translation>
    </message>
    <message>
        <source>LSB modulation</source>
        <translation>lower sideband</translation>
    </message>
    <message>
        <source>USB modulation</source>
        <translation>upper sideband</translation>
    </message>
    <message>
        <source>CW modulation</source>
        <translation>CW modulation</translation>
    </message>
    <message>
        <source>NFM modulation</source>
        <translation>Narrow FM</translation>
    </message>
    <message>
        <source>FM modulation</source>
        <translation>Wide FM</translation>
    </message>
    <message>
        <source>step 1</source>
        <translation>Step 1Hz</translation>
    </message>
    <message>
        <source>step 10</source>
        <translation>Step 10Hz</translation>
    </message>
    <message>
        <source>step 50</source>
        <translation>Step 50Hz</translation>
    </message>
    <message>
        <source>step 100</source>
        <translation>Step 100Hz</translation>
    </message>
    <message>
        <source>step 250</source>
        <translation>Step 250Hz</translation>
    </message>
    <message>
        <source>step 500</source>
        <translation>Step 500Hz</translation>
    </message>
    <message>
        <source>step 1k</source>
        <translation>Step 1kHz</translation>
    </message>
    <message>
        <source>step 5k</source>
        <translation>Step 5 kHz</translation>
    </message>
    <message>
        <source>step 9k</source>
        <translation>Step 9kHz</translation>
    </message>
    <message>
        <source>antena 1 button</source>
        <translation>Turn antenna №1</translation>
    </message>
    <message>
        <source>antena 2 button</source>
        <translation>Turn antenna №2</translation>
    </message>
    <message>
        <source>antena 3 button</source>
        <translation>Turn antenna №3</translation>
    </message>
    <message>
        <source>antena 4 button</source>
        <translation>Turn antenna №4</translation>
    </message>
    <message>
        <source>antena 5 button</source>
        <translation>Turn antenna №5</translation>
    </message>
    <message>
        <source>antena 6 button</source>
        <translation>Turn antenna №6</translation>
    </message>
    <message>
        <source>antena 7 button</source>
        <translation>Turn antenna №7</translation>
    </message>
    <message>
        <source>antena 8 button</source>
        <translation>Turn antenna №8</translation>
    </message>
    <message>
        <source>band 160</source>
        <translation>Switch to 160m band</translation>
    </message>
    <message>
        <source>band 80</source>
        <translation>Switch to 80m band</translation>
    </message>
    <message>
        <source>band 40</source>
        <translation>Switch to 40m band</translation>
    </message>
    <message>
        <source>band 30</source>
        <translation>Switch to 30m band</translation>
    </message>
    <message>
        <source>band 20</source>
        <translation>Switch to 20m band</translation>
    </message>
    <message>
        <source>band 17</source>
        <translation>Switch to 17m band</translation>
    </message>
    <message>
        <source>band 15</source>
        <translation>Switch to 15m band</translation>
    </message>
    <message>
        <source>band 12</source>
        <translation>Switch to 12m band</translation>
    </message>
    <message>
        <source>band 10</source>
        <translation>Switch to 10m band</translation>
    </message>
    <message>
        <source>band 6</source>
        <translation>Switch to 6m band</translation>
    </message>
    <message>
        <source>band 2</source>
        <translation>Switch to 2m band</translation>
    </message>
    <message>
        <source>band 0.7</source>
        <translation>Switch to 70сm band</translation>
    </message>
    <message>
        <source>No radio</source>
        <translation>No radio</translation>
    </message>
    <message>
        <source>transmit timed out</source>
        <translation>TX time-out: the transmitter was switched off after %1</translation>
    </message>
    <message>
        <source>transmit left on</source>
        <translation>The box was still transmitting: switched off</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>PanelTopBar</name>
    <message>
        <source>Tranceiver power on/off</source>
        <translation>Power On/Off button</translation>
    </message>
    <message>
        <source>Change remote settings</source>
        <translation>Remote box settings</translation>
    </message>
    <message>
        <source>Load remote log file</source>
        <translation>Load logs from the remote box</translation>
    </message>
    <message>
        <source>Settings button</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Disabled</source>
        <translation>Disabled</translation>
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
        <translation>Authorisation error. </translation>
    </message>
</context>
<context>
    <name>RemoteConfig</name>
    <message>
        <source>radio select</source>
        <translation>Radio</translation>
    </message>
    <message>
        <source>tty port</source>
        <translation>COM port trx</translation>
    </message>
    <message>
        <source>time turn on pin, sec</source>
        <translation>Turn on pin timeout</translation>
    </message>
    <message>
        <source>speed tty</source>
        <translation>COM baud</translation>
    </message>
    <message>
        <source>sound card in</source>
        <translation>Audio in</translation>
    </message>
    <message>
        <source>bits tty</source>
        <translation>Bits data len</translation>
    </message>
    <message>
        <source>sound card out</source>
        <translation>Audio out</translation>
    </message>
    <message>
        <source>parity tty</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>cw tail time, ms</source>
        <translation>CW tail time</translation>
    </message>
    <message>
        <source>stop bits tty</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>cw lead time, ms</source>
        <translation>CW lead time</translation>
    </message>
    <message>
        <source>MTU length, bytes</source>
        <translation>MTU size</translation>
    </message>
    <message>
        <source>cat rts</source>
        <translation>CAT RTS</translation>
    </message>
    <message>
        <source>invert RTS</source>
        <translation>Invert RTS</translation>
    </message>
    <message>
        <source>compress audio</source>
        <translation>Compress audio</translation>
    </message>
    <message>
        <source>cat dtr</source>
        <translation>CAT DTR</translation>
    </message>
    <message>
        <source>invert DTR</source>
        <translation>Invert DTR</translation>
    </message>
    <message>
        <source>send audio in TX</source>
        <translation>Send audio when TX</translation>
    </message>
    <message>
        <source>autoOff, min</source>
        <translation>Аuto power off after, min</translation>
    </message>
    <message>
        <source>tx audio buffer (1=20ms)</source>
        <translation>TX audio buffer (1=20ms)</translation>
    </message>
    <message>
        <source>ptt use cat command</source>
        <translation>PTT via CAT cmd</translation>
    </message>
    <message>
        <source>Box version:</source>
        <translation>Firmware version: </translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>Power off</source>
        <translation>Power OFF</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Reboot</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset remote</translation>
    </message>
    <message>
        <source>confirm power off</source>
        <translation>The box will switch off. It cannot be switched on again from this program.</translation>
    </message>
    <message>
        <source>confirm reboot</source>
        <translation>The box will restart and be away for a while; the link comes back by itself.</translation>
    </message>
    <message>
        <source>confirm reset</source>
        <translation>The box will be reset and away for a while; the link comes back by itself.</translation>
    </message>
</context>
<context>
    <name>RemoteItemModel</name>
    <message>
        <source>IS_DEFAULT</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
</context>
<context>
    <name>RemoteSettingsWindow</name>
    <message>
        <source>Remote config title</source>
        <translation>Remote box settings</translation>
    </message>
    <message>
        <source>the box is not connected</source>
        <translation>the box is not connected</translation>
    </message>
</context>
<context>
    <name>SerialPortModel</name>
    <message>
        <source>disabled</source>
        <translation>disabled</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Config title</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Address radio</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>adress (input area)</source>
        <translation>set address</translation>
    </message>
    <message>
        <source>address input tip</source>
        <translation>Set IP address control unit</translation>
    </message>
    <message>
        <source>Login (label)</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>login</source>
        <translation>login</translation>
    </message>
    <message>
        <source>login input tip</source>
        <translation>User login</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>password input tip</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>TCP port</source>
        <translation>TCP port</translation>
    </message>
    <message>
        <source>tcp port input tip</source>
        <translation>TCP remote port (default 6991)</translation>
    </message>
    <message>
        <source>UDP port</source>
        <translation>UDP port</translation>
    </message>
    <message>
        <source>udp port input tip</source>
        <translation>UDP remote port (default 6992)</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>language input tip</source>
        <translation>Language selector</translation>
    </message>
    <message>
        <source>LogLevel</source>
        <translation>Log level</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Color theme</translation>
    </message>
    <message>
        <source>off</source>
        <translation>off</translation>
    </message>
    <message>
        <source>fatal</source>
        <translation>fatal</translation>
    </message>
    <message>
        <source>error</source>
        <translation>error</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>info</source>
        <translation>info</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>debug</translation>
    </message>
    <message>
        <source>trace</source>
        <translation>trace</translation>
    </message>
    <message>
        <source>foot switch PORT</source>
        <translation>PTT port</translation>
    </message>
    <message>
        <source>foot switch port input tip</source>
        <translation>Foot switch COM port for PTT</translation>
    </message>
    <message>
        <source>CW port</source>
        <translation>CW key port</translation>
    </message>
    <message>
        <source>CW port input tip</source>
        <translation>CW key com port name</translation>
    </message>
    <message>
        <source>CW Pitch</source>
        <translation>CW pitch</translation>
    </message>
    <message>
        <source>CW pitch freq in HZ</source>
        <translation>CW pitch freq in (Hz)</translation>
    </message>
    <message>
        <source>CW Pitch level</source>
        <translation>CW pitch level</translation>
    </message>
    <message>
        <source>CW pitch level 0..100%</source>
        <translation>CW pitch level 0..100%</translation>
    </message>
    <message>
        <source>Winkey serial port</source>
        <translation>Winkey port</translation>
    </message>
    <message>
        <source>winkey port input tip</source>
        <translation>Winkey COM port number (9600, 8N2)</translation>
    </message>
    <message>
        <source>CAT port</source>
        <translation>CAT port</translation>
    </message>
    <message>
        <source>cat port input tip</source>
        <translation>CAT system (Kenwood TS2000 57600 8N2)</translation>
    </message>
    <message>
        <source>TCI port</source>
        <translation>TCI port</translation>
    </message>
    <message>
        <source>tci port input tip</source>
        <translation>TCI server port for programs on this computer (default 40001)</translation>
    </message>
    <message>
        <source>TCI all addresses</source>
        <translation>TCI for other computers</translation>
    </message>
    <message>
        <source>tci all addresses tip</source>
        <translation>Lets programs on other computers reach the TCI server. Any of them can then key the transmitter: turn it on only on a network you trust</translation>
    </message>
    <message>
        <source>TCI server: not started yet</source>
        <translation>TCI server: not started yet</translation>
    </message>
    <message>
        <source>TCI server: listening on port %1</source>
        <translation>TCI server: listening on port %1</translation>
    </message>
    <message>
        <source>TCI server: cannot listen on port %1 (%2)</source>
        <translation>TCI server: cannot listen on port %1 (%2)</translation>
    </message>
    <message>
        <source>transmit time-out, min</source>
        <translation>Transmit time-out, min</translation>
    </message>
    <message>
        <source>transmit time-out tip</source>
        <translation>Continuous transmission from any source is switched off after this many minutes (0: never)</translation>
    </message>
    <message>
        <source>TCI clients at once</source>
        <translation>TCI programs at once</translation>
    </message>
    <message>
        <source>tci clients at once tip</source>
        <translation>How many programs may use the TCI server at the same time (1 to 8). Each hears every change and gets receive audio; only the one that keyed may transmit</translation>
    </message>
    <message>
        <source>rigctld server</source>
        <translation>rigctld server</translation>
    </message>
    <message>
        <source>rigctld server tip</source>
        <translation>A server in the protocol of Hamlib&apos;s rigctld: programs choose the rig &quot;Hamlib NET rigctl&quot; at 127.0.0.1 and this port, no serial port needed. Up to 16 programs at once</translation>
    </message>
    <message>
        <source>rigctld port</source>
        <translation>rigctld port</translation>
    </message>
    <message>
        <source>rigctld port tip</source>
        <translation>rigctld server port (default 4532)</translation>
    </message>
    <message>
        <source>rigctld server: not started yet</source>
        <translation>rigctld server: not started yet</translation>
    </message>
    <message>
        <source>rigctld server: listening on port %1</source>
        <translation>rigctld server: listening on port %1</translation>
    </message>
    <message>
        <source>rigctld server: off</source>
        <translation>rigctld server: off</translation>
    </message>
    <message>
        <source>rigctld server: cannot listen on port %1 (%2)</source>
        <translation>rigctld server: cannot listen on port %1 (%2)</translation>
    </message>
    <message>
        <source>rigctld all addresses</source>
        <translation>rigctld for other computers</translation>
    </message>
    <message>
        <source>rigctld all addresses tip</source>
        <translation>Lets programs on other computers reach the rigctld server. Any of them can then key the transmitter: turn it on only on a network you trust</translation>
    </message>
</context>
<context>
    <name>TCIServer</name>
    <message>
        <source>Tranciever is RX only</source>
        <translation>TCI TX disabled
Tranciever is RX only</translation>
    </message>
</context>
<context>
    <name>TcpClient</name>
    <message>
        <source>Version not supported. Please update box version to %1 - %2</source>
        <translation>Version not supported. Please update box version to %1 - %2</translation>
    </message>
</context>
<context>
    <name>VacConfig</name>
    <message>
        <source>VAC Audio config</source>
        <translation>Virtual audio cable</translation>
    </message>
    <message>
        <source>Api</source>
        <comment>Vac widget</comment>
        <translation>Driver</translation>
    </message>
    <message>
        <source>Audio api select</source>
        <comment>Vac widget</comment>
        <translation>Audio driver type selector</translation>
    </message>
    <message>
        <source>input audio device</source>
        <comment>Vac widget</comment>
        <translation>Input</translation>
    </message>
    <message>
        <source>audio input tip</source>
        <comment>Vac widget</comment>
        <translation>Selector audio input device</translation>
    </message>
    <message>
        <source>output audio device</source>
        <comment>Vac widget</comment>
        <translation>Output</translation>
    </message>
    <message>
        <source>audio output tip</source>
        <comment>Vac widget</comment>
        <translation>Selector audio output device</translation>
    </message>
    <message>
        <source>vac audio buffer length (1=20ms)</source>
        <translation>Buffer length (1=20ms)</translation>
    </message>
    <message>
        <source>vac audio buffer lenngth (RX)</source>
        <translation>Audio buffer length in receive mode(1=20ms)</translation>
    </message>
    <message>
        <source>vac output level</source>
        <translation>Output level</translation>
    </message>
    <message>
        <source>vac output level 0..100%</source>
        <translation>VAC output level 0..100%</translation>
    </message>
    <message>
        <source>vac input level</source>
        <translation>Input level</translation>
    </message>
    <message>
        <source>vac input level 0..100%</source>
        <translation>VAC input level 0..100%</translation>
    </message>
</context>
</TS>
