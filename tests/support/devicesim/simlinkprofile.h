#pragma once

#include <QMetaType>

// How the simulated line delivers replies. The real line runs at 57600 baud with 8N1 framing:
// ten bit times per byte, 5760 bytes a second in each direction. Paced, the simulator takes that
// long to receive each request and to send each reply, so transfer times come out as on the
// real line.
struct SimLinkProfile
{
    static constexpr int LineBytesPerSecond = 57600 / 10;

    bool paced = false;
    int bytesPerSecond = LineBytesPerSecond;
    int latencyMs = 0; // added before every reply (the Bridge's relay time, a radio link)
    int fragmentSize = 0; // bytes per write to the line; 0 sends each reply in one write
    int fragmentGapUs = 0; // pause between fragments when unpaced

    // Answers as fast as the pseudo-terminal carries bytes.
    static SimLinkProfile immediate() { return {}; }
    // The wired line: paced at the line rate.
    static SimLinkProfile lineRate()
    {
        SimLinkProfile p;
        p.paced = true;
        return p;
    }
    // A Bluetooth serial link: line rate, a radio round trip per transaction, small packets.
    static SimLinkProfile bluetooth()
    {
        SimLinkProfile p = lineRate();
        p.latencyMs = 30;
        p.fragmentSize = 20;
        return p;
    }
    // Every byte in a write of its own, so the reader sees the reply a byte at a time.
    static SimLinkProfile byteFragments()
    {
        SimLinkProfile p;
        p.fragmentSize = 1;
        p.fragmentGapUs = 100;
        return p;
    }
};
Q_DECLARE_METATYPE(SimLinkProfile)
