#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

// Cuts the unscrambled log memory of a first-generation display (16-byte records) into dives: for
// each dive where its file data begins (its Power On block, or its Start of Dive when several dives
// share one power-on), where its Start of Dive lies, where it ends, and its start time. A mono
// display logs into a ring whose logging pointer is where the scan starts and stops; a colour
// display's image is scanned from its start to its end.
//
// The image is untrusted memory: every look-up stays inside it (positions wrap at its size), the
// scan visits a bounded number of records, and at most `capacity` dives are registered.
class V1LogPartition
{
public:
    enum Display { Mono, Colour };
    static constexpr int RecordSize = 16;
    static constexpr int BlockSize = 64;
    static constexpr int DefaultCapacity = 10000;

    struct Dive
    {
        quint32 dataStart = 0;
        quint32 sodAddress = 0;
        quint32 finishAddress = 0;
        QDateTime startTime;
        QString nameText;
    };

    // `size` is rounded down to whole records; `trace` writes the scan's steps to the log.
    V1LogPartition(const unsigned char *image, quint32 size, quint32 loggingPointer,
                   Display display, bool trace = false, int capacity = DefaultCapacity);

    // Runs the scan. False when the image cannot be scanned: a start pointer outside it, or an
    // image smaller than one Power On block.
    bool run();

    const std::vector<Dive> &dives() const { return m_dives; }
    int count() const { return int(m_dives.size()); }
    quint32 size() const { return m_size; }
    quint32 logEndAddress() const { return m_end; }
    bool incompleteLog() const { return m_incomplete; }
    // More dives were found than the tables hold; the scan stopped before the first one left out.
    bool tableFull() const { return m_tableFull; }

    // The file rows of dive k: its records from its data start up to and including the next dive's
    // Start of Dive (the last dive: up to the record before the end marker), preceded, when the
    // dive does not start with its own Power On, by the power-on records of the newest earlier
    // dive that does (its Post records counted one on in byte 15).
    QByteArray diveRows(int k, int *supplementFrom = nullptr) const;
    bool startsWithPowerOn(int k) const;

    // The name text of a Start of Dive record's date-time: "yyMMdd_hhmmss", or the raw bytes with
    // "_Invalid" when they make no date-time.
    static QString nameTextOf(const unsigned char *record, QDateTime *startTime = nullptr);

private:
    int type(quint32 position) const { return m_image[position % m_size]; }
    bool advance(const char *step);
    quint32 wrapped(quint32 position) const;
    bool registerDive();
    void trace(const QString &line) const;
    void step2();
    void step3();
    void step4();
    // Appends the records from `from` to `to` (inclusive, wrapping) to `rows`.
    void appendSpan(QByteArray &rows, quint32 from, quint32 to) const;

    const unsigned char *m_image;
    quint32 m_size;
    quint32 m_pointer;
    Display m_display;
    bool m_trace;
    int m_capacity;

    std::vector<Dive> m_dives;
    quint32 m_h = 0;
    quint32 m_end = 0;
    quint32 m_pendingStart = 0;
    qint64 m_visitsLeft = 0;
    bool m_aligned = true;
    bool m_inPowerOn = false;
    bool m_inDive = false;
    bool m_afterEnd = false;
    bool m_endReached = false;
    bool m_incomplete = false;
    bool m_tableFull = false;
};
