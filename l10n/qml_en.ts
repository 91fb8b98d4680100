<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>App</name>
    <message>
        <source>DezavUzavazIzirer</source>
        <translation>DezavUzavazIzirer</translation>
    </message>
    <message>
        <source>Remote radio</source>
        <translation>Remote radio</translation>
    </message>
</context>
</TS>
