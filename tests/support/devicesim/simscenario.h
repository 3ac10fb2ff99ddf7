#pragma once

#include <QString>

class DeviceSimulator;

// Reads a scenario: a small text file that sets up a simulated rebreather, one directive a line,
// "#" starting a comment. Numbers may be decimal or 0x-hexadecimal; device ids are hexadecimal
// with or without 0x.
//
//   bridge usb-handset 3            plain-serial | serial | bt-bridge | bt-handset | usb-handset,
//                                   and the version byte
//   devices BC B2 B4 A2             the devices that answer besides the Bridge (replaces the set)
//   absent B4                       a device that does not answer
//   link paced|immediate|bluetooth|fragments [latency=MS] [fragment=N]
//   poke BC 1 0x1080 41 42 43       bytes (hexadecimal) into a memory: device, kind, address
//   text BC 1 0x10B6 12A345678901   ASCII text into a memory
//   ignore-writes BC 1 0x1380 0x13FF
//   fault drop|delay|corrupt-checksum|corrupt-header|truncate|stale|different|status|short|
//         hang-up|hang-up-unseen [value=N] [count=N] [skip=N] [probability=P] [device=ID]
//         [command=N] [address=N]   (hang-up: the line is cut after `value` bytes of the reply;
//                                   hang-up-unseen: before the unit sees the request)
//   seed 7                          seed of the fault plan's random draws
//   rig mono|colour|colour-v1 [serial]   a complete rebreather: display, C1, C2 and a running
//                                   clock (colour: its code's pictures from 0x10000 of its SPI
//                                   memory and its log from 0x100000, SimRig::seedColourCode;
//                                   colour-v1: code 07.00.02, the older logging)
//   rtc now|now+300|now-300|2024-05-06T07:08:09
//                                   the clock runs from that time (now: the PC clock, with an
//                                   offset in seconds)
//   rtc-invalid yes|no              the clock's time-not-valid bit (bit 7 of its seconds)
//   dives 5 [samples=40] [near-end] [profile|full]
//                                   generated dives in the colour display's log book and log
//                                   memory, from where its code logs (near-end: one of them
//                                   wraps the end of memory;
//                                   profile: their samples hold a two-level dive's depths;
//                                   full: whole rebreather dives with setpoints, cells, gases,
//                                   temperature, batteries, decompression and tissues, five
//                                   different ones in turn, in place of samples=)
//   v1log mono|colour dives=45 [break=3 after=5]
//                                   a first-generation log memory of generated dives (mono: a
//                                   ring that has gone round; colour: a logging break of 3 erased
//                                   blocks, then 5 more dives), with first-generation firmware
//   strict-flash yes|no             the colour display's flash erases by row or sector and
//                                   writes only clear bits
//   bridge-lost yes|no
//   disconnect-after 100
//   symlink /tmp/vy-rebreather
class SimScenario
{
public:
    static bool applyText(const QString &text, DeviceSimulator &simulator, QString *error);
    static bool applyFile(const QString &path, DeviceSimulator &simulator, QString *error);
};
