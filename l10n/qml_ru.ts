<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>App</name>
    <message>
        <source>DezavUzavazIzirer</source>
        <translation>DezavUzavazIzirer</translation>
    </message>
    <message>
        <source>Remote radio</source>
        <translation>Удалённая радиостанция</translation>
    </message>
</context>
</TS>
