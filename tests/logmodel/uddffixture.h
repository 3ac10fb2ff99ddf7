/*
 * Writes one complete UDDF document to a device through UddfWriter, so tests and benchmarks get
 * export-shaped input whose texts, timestamps, length and verification code the caller sets in the
 * public fields before calling write. write emits the fixed sections in order (generator, diver,
 * divesite, gasdefinitions, profiledata, applicationdata) and calls writeWaypoint once per second
 * of seconds, which takes its depth from depthAt. Ids declared early (the three O2 sensors, the
 * timer device, the diluent mix) are the targets of ref attributes written later in the dive and
 * its waypoints, so renaming one means renaming its references too.
 */
#pragma once

// Builds UDDF documents for the verification tests and benchmarks with the program's own writer:
// the tree of an exported dive (generator, owner, equipment, buddy, site, gases, profile with
// waypoints and events, notes, verification code), its texts and size chosen by the caller.

#include "logmodel/uddfwriter.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <cmath>

struct UddfFixture
{
    // Caller-set texts written as element text: ownerName and partner as lastname, diveSite as the
    // site name, location under geography, and notes as the single para of the dive's notes.
    QString ownerName = QStringLiteral("Jane Diver");
    QString partner = QStringLiteral("Sam Buddy");
    QString diveSite = QStringLiteral("HMS Scylla");
    QString location = QStringLiteral("Plymouth Sound");
    QString notes = QStringLiteral("Good visibility.");
    // Both go through UddfWriter::dateTimeText: generated into the generator block, diveStart into
    // informationbeforedive.
    QDateTime generated = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
    QDateTime diveStart = QDateTime(QDate(2026, 3, 12), QTime(10, 20, 30));
    // One waypoint per second of this many seconds.
    int seconds = 6;
    // When false, applicationdata and vycorvane are still written, only without the verification
    // code.
    bool withCode = true;

    // A multi-level profile: down to 30 m, a stage at 12 m, back to the surface.
    static double depthAt(int t, int total)
    {
        // Normalises t to 0..1 over the profile; the max keeps the divisor at least 1, so a
        // one-second profile gives phase 0 instead of dividing by zero.
        const double phase = double(t) / std::max(total - 1, 1);
        if (phase < 0.1)
            return 300.0 * phase;
        if (phase < 0.5)
            return 30.0 - 18.0 * (phase - 0.1) / 0.4 * (phase > 0.3 ? 1.0 : 0.3);
        if (phase < 0.9)
            return 12.0;
        // Final ascent from 12 m to 0 at phase 1, which the last second, t = total - 1, reaches.
        return 12.0 * (1.0 - (phase - 0.9) / 0.1);
    }

    void write(QIODevice *device) const
    {
        UddfWriter w(device);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("uddf"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.3.0"));

        w.writeStartElement(QStringLiteral("generator"));
        w.writeTextElement(QStringLiteral("name"), QStringLiteral("Vy LumiVane"));
        w.writeTextElement(QStringLiteral("type"), QStringLiteral("logbook"));
        w.writeStartElement(QStringLiteral("manufacturer"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("vy_corvane"));
        w.writeTextElement(QStringLiteral("name"), QStringLiteral("Corvane Ltd."));
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("version"), QStringLiteral("2.0.6.1"));
        w.writeTextElement(QStringLiteral("datetime"), UddfWriter::dateTimeText(generated));
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("diver"));
        w.writeStartElement(QStringLiteral("owner"));
        w.writeStartElement(QStringLiteral("personal"));
        w.writeComment(QStringLiteral("First and Last names are not known so using <lastname> "
                                      "element"));
        w.writeTextElement(QStringLiteral("lastname"), ownerName);
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("equipment"));
        w.writeStartElement(QStringLiteral("rebreather"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("rebreather"));
        // These ids are what each waypoint's three ppo2 ref attributes point to, built there as
        // o2sensor_c1_%1 for cells 1 to 3.
        for (const char *id : {"o2sensor_c1_1", "o2sensor_c1_2", "o2sensor_c1_3"}) {
            w.writeEmptyElement(QStringLiteral("o2sensor"));
            w.writeAttribute(QStringLiteral("id"), QString::fromLatin1(id));
        }
        // elapsed_on_time is the id that the timer under informationafterdive refers to.
        w.writeEmptyElement(QStringLiteral("timerdevice"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("elapsed_on_time"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("buddy"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("buddy1"));
        w.writeStartElement(QStringLiteral("personal"));
        w.writeTextElement(QStringLiteral("lastname"), partner);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("divesite"));
        w.writeStartElement(QStringLiteral("site"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("site1"));
        w.writeTextElement(QStringLiteral("name"), diveSite);
        w.writeStartElement(QStringLiteral("geography"));
        w.writeTextElement(QStringLiteral("location"), location);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("gasdefinitions"));
        w.writeStartElement(QStringLiteral("mix"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("diluent_01"));
        w.writeTextElement(QStringLiteral("name"), QStringLiteral("air"));
        w.writeTextElement(QStringLiteral("o2"), UddfWriter::fixed(0.21, 3));
        w.writeTextElement(QStringLiteral("n2"), UddfWriter::fixed(0.79, 3));
        w.writeEndElement();
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("profiledata"));
        w.writeStartElement(QStringLiteral("repetitiongroup"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("rg1"));
        w.writeStartElement(QStringLiteral("dive"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("dive"));
        w.writeStartElement(QStringLiteral("informationbeforedive"));
        w.writeTextElement(QStringLiteral("divenumber"), QStringLiteral("412"));
        w.writeTextElement(QStringLiteral("datetime"), UddfWriter::dateTimeText(diveStart));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("informationafterdive"));
        // The greatest depth and the 5340 s timer are fixed figures, not derived from seconds or
        // depthAt.
        w.writeTextElement(QStringLiteral("greatestdepth"), UddfWriter::fixed(30.0, 1));
        w.writeStartElement(QStringLiteral("timer"));
        w.writeAttribute(QStringLiteral("ref"), QStringLiteral("elapsed_on_time"));
        w.writeCharacters(UddfWriter::shortest(5340.0));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("notes"));
        w.writeStartElement(QStringLiteral("para"));
        w.writeCharacters(notes, false);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("samples"));
        // The profile has exactly seconds waypoints, t = 0 to seconds - 1; with seconds at 0 or
        // below, samples stays empty.
        for (int t = 0; t < seconds; ++t)
            writeWaypoint(w, t);
        w.writeEndElement(); // samples
        w.writeEndElement(); // dive
        w.writeEndElement(); // repetitiongroup
        w.writeEndElement(); // profiledata

        w.writeStartElement(QStringLiteral("applicationdata"));
        w.writeStartElement(QStringLiteral("vycorvane"));
        if (withCode)
            w.writeVerificationCode();
        // vycorvane, applicationdata and uddf are not ended before this point; they are still open
        // when writeEndDocument is called.
        w.writeEndDocument();
    }

private:
    void writeWaypoint(UddfWriter &w, int t) const
    {
        const double depth = depthAt(t, seconds);
        w.writeStartElement(QStringLiteral("waypoint"));
        w.writeTextElement(QStringLiteral("depth"), UddfWriter::fixed(depth, 1));
        w.writeTextElement(QStringLiteral("divetime"), UddfWriter::fixed(t, 1));
        // Only the first sample carries the dive mode and the switch to diluent_01, the mix
        // declared under gasdefinitions.
        if (t == 0) {
            w.writeEmptyElement(QStringLiteral("divemode"));
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("closedcircuit"));
            w.writeEmptyElement(QStringLiteral("switchmix"));
            w.writeAttribute(QStringLiteral("ref"), QStringLiteral("diluent_01"));
        }
        for (int cell = 1; cell <= 3; ++cell) {
            w.writeStartElement(QStringLiteral("ppo2"));
            w.writeAttribute(QStringLiteral("ref"), QStringLiteral("o2sensor_c1_%1").arg(cell));
            // Readings differ by 100 per cell and cycle with t % 7; cell 2 at t = 9 gives 120000 +
            // 200 + 2 = 120202.0.
            w.writeCharacters(UddfWriter::fixed(120000.0 + 100 * cell + t % 7, 1));
            w.writeEndElement();
        }
        w.writeTextElement(QStringLiteral("temperature"), UddfWriter::fixed(285.15, 1));
        // CNS climbs 0.01 per second and wraps every 50 s: t = 73 gives 0.23.
        w.writeTextElement(QStringLiteral("cns"), UddfWriter::fixed(0.01 * (t % 50), 2));
        // Deeper than 20 m a waypoint carries time to surface and a mandatory 3 m stop, otherwise
        // no-deco time; with seconds at 6, only t = 1 (28.65 m) is deep enough.
        if (depth > 20.0) {
            w.writeTextElement(QStringLiteral("timetosurface"), UddfWriter::fixed(600.0, 1));
            w.writeEmptyElement(QStringLiteral("decostop"));
            w.writeAttribute(QStringLiteral("kind"), QStringLiteral("mandatory"));
            w.writeAttribute(QStringLiteral("decodepth"), UddfWriter::fixed(3.0, 1));
            w.writeAttribute(QStringLiteral("duration"), UddfWriter::fixed(1.0, 1));
        } else {
            w.writeTextElement(QStringLiteral("nodecotime"), UddfWriter::fixed(1200.0, 1));
        }
        // A fast-ascent info event at every fifth second from t = 3 (3, 8, 13, and so on),
        // regardless of depth.
        if (t % 5 == 3) {
            w.writeEmptyElement(QStringLiteral("info"));
            w.writeAttribute(QStringLiteral("ref"), QStringLiteral("display"));
            w.writeAttribute(QStringLiteral("level"), QStringLiteral("c"));
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("ascent_fast"));
        }
        w.writeEndElement();
    }
};
