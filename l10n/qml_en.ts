<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>App</name>
    <message>
        <source>Information message</source>
        <translation>Information</translation>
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
    <name>AudioDeviceModel</name>
    <message>
        <source>disabled</source>
        <translation>disabled</translation>
    </message>
</context>
<context>
    <name>ControlWindow.ui</name>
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
        <translation>Load logs from tavroremote box</translation>
    </message>
    <message>
        <source>Settings button</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>CW button</source>
        <translation>Show/hide CW work panel</translation>
    </message>
    <message>
        <source>No radio</source>
        <translation>No radio</translation>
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
        <source>S meter</source>
        <translation>Signal level meter</translation>
    </message>
    <message>
        <source>swr meter</source>
        <translation>swr meter</translation>
    </message>
    <message>
        <source>Active modulation</source>
        <translation>Modulation</translation>
    </message>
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
        <source>Active antena select</source>
        <translation>Select antenna (&quot;A&quot;-automatic)</translation>
    </message>
    <message>
        <source>Auto antena button</source>
        <translation>Automatic antenna selector mode</translation>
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
        <source>Current band</source>
        <translation>Band</translation>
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
        <source>Radio is not connected</source>
        <translation>Not connect to
control unit</translation>
    </message>
</context>
<context>
    <name>LogSaveDialog</name>
    <message>
        <source>Load remote log file</source>
        <translation>Load logs from tavroremote box</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Log files</source>
        <translation>Log files</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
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
</context>
<context>
    <name>TcpClient</name>
    <message>
        <source>Version not supported. Please update box version to %1 - %2</source>
        <translation>Version not supported. Please update box version to %1 - %2</translation>
    </message>
</context>
</TS>
