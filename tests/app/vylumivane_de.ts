<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A small German translation of the main window for the language tests: menu titles, some
     actions and tool-bar tips, the dive-information choices, one label and one tab title. Texts
     not listed here stay English. -->
<TS version="2.1" language="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open an existing file</source>
        <translation>Eine vorhandene Datei öffnen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save the current file</source>
        <translation>Die aktuelle Datei speichern</translation>
    </message>
    <message>
        <source>Print Graphic</source>
        <translation>Grafik drucken</translation>
    </message>
    <message>
        <source>Print a graphic report</source>
        <translation>Einen Grafikbericht drucken</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Show the Connect tools</source>
        <translation>Die Verbindungswerkzeuge zeigen</translation>
    </message>
    <message>
        <source>Open the chart options</source>
        <translation>Die Diagrammoptionen öffnen</translation>
    </message>
    <message>
        <source>Verify UDDF files</source>
        <translation>UDDF-Dateien prüfen</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Open the settings</source>
        <translation>Die Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Details zeigen</translation>
    </message>
    <message>
        <source>Show the details</source>
        <translation>Die Details zeigen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>About Vy LumiVane</source>
        <translation>Über Vy LumiVane</translation>
    </message>
    <message>
        <source>Go to the previous file</source>
        <translation>Zur vorigen Datei gehen</translation>
    </message>
    <message>
        <source>Go to the next file</source>
        <translation>Zur nächsten Datei gehen</translation>
    </message>
    <message>
        <source>Weather</source>
        <translation>Wetter</translation>
    </message>
    <message>
        <source>Dive Information</source>
        <translation>Tauchgangsdaten</translation>
    </message>
</context>
<context>
    <name>VyLogInformation</name>
    <message>
        <source>Clear</source>
        <translation>Klar</translation>
    </message>
    <message>
        <source>Cloudy</source>
        <translation>Bewölkt</translation>
    </message>
    <message>
        <source>Mist / Fog</source>
        <translation>Dunst / Nebel</translation>
    </message>
    <message>
        <source>Rain</source>
        <translation>Regen</translation>
    </message>
    <message>
        <source>Snow</source>
        <translation>Schnee</translation>
    </message>
    <message>
        <source>NE</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>E</source>
        <translation>O</translation>
    </message>
    <message>
        <source>SE</source>
        <translation>SO</translation>
    </message>
    <message>
        <source>Force 0        0 - 1 Knots</source>
        <translation>Stärke 0        0 - 1 Knoten</translation>
    </message>
    <message>
        <source>Force 1        1 - 3 Knots</source>
        <translation>Stärke 1        1 - 3 Knoten</translation>
    </message>
    <message>
        <source>Force 2        3 - 6 Knots</source>
        <translation>Stärke 2        3 - 6 Knoten</translation>
    </message>
    <message>
        <source>Force 3        6 - 10 Knots</source>
        <translation>Stärke 3        6 - 10 Knoten</translation>
    </message>
    <message>
        <source>Force 4      10 - 15 Knots</source>
        <translation>Stärke 4      10 - 15 Knoten</translation>
    </message>
    <message>
        <source>Force 5      15 - 21 Knots</source>
        <translation>Stärke 5      15 - 21 Knoten</translation>
    </message>
    <message>
        <source>Force 6      21 - 27 Knots</source>
        <translation>Stärke 6      21 - 27 Knoten</translation>
    </message>
    <message>
        <source>Force 7      27 - 33 Knots</source>
        <translation>Stärke 7      27 - 33 Knoten</translation>
    </message>
    <message>
        <source>Force 8      33 - 40 Knots</source>
        <translation>Stärke 8      33 - 40 Knoten</translation>
    </message>
    <message>
        <source>Force 9      40 - 47 Knots</source>
        <translation>Stärke 9      40 - 47 Knoten</translation>
    </message>
    <message>
        <source>Force 10+ 47 Knots+</source>
        <translation>Stärke 10+ 47 Knoten+</translation>
    </message>
    <message>
        <source>Calm</source>
        <translation>Ruhig</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>Glatt</translation>
    </message>
    <message>
        <source>Slight</source>
        <translation>Leicht bewegt</translation>
    </message>
    <message>
        <source>Moderate</source>
        <translation>Mäßig bewegt</translation>
    </message>
    <message>
        <source>Rough</source>
        <translation>Grob</translation>
    </message>
    <message>
        <source>Very Rough</source>
        <translation>Sehr grob</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
</context>
</TS>
