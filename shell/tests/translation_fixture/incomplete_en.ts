<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Window</name>
    <message>
        <source>訳のあるテキスト</source>
        <translation>Translated text</translation>
    </message>
    <message>
        <source>訳が未完成のテキスト</source>
        <translation type="unfinished">Text with an unfinished</translation>
    </message>
</context>
</TS>
