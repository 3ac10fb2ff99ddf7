#pragma once

#include <QByteArray>
#include <QString>

QT_BEGIN_NAMESPACE
class QDateTime;
QT_END_NAMESPACE

// The payload of the type-0 record that opens every record file: who wrote the file and when, the
// display's firmware version and, for dives of the second-generation download, the handset's
// log-book entry of the dive. Upload files use a second layout carrying an upload kind and flag.
class SRFileHeader
{
public:
    // Constructor kinds.
    enum Kind { StandardKind = 0, UploadKind = 1 };

    static constexpr int HeaderLength = 51;
    static constexpr int LogRecordOffset = 19;
    static constexpr int LogRecordLength = 32;
    static constexpr int FirmwareOffset = 15;

    // Kind 0: the standard log header; kind 1: the upload header; any other: no buffer.
    explicit SRFileHeader(int kind = StandardKind);
    virtual ~SRFileHeader();

    void InitStandard();
    bool SetData(const unsigned char *data, int length);
    const QByteArray &Data() const { return m_data; }
    int DataLength() const { return static_cast<int>(m_data.size()); }

    int ProgramId() const;
    void SetProgramId(int id);
    void SetProgramVersion(const unsigned char version[4]);
    bool SetDateTime(const QDateTime &dateTime);
    void SetFirmwareVersion(const unsigned char version[4]);
    void SetLogRecord(const unsigned char record[LogRecordLength]);

    void GetFirmwareVersion(unsigned char version[4]) const;
    bool GetLogRecord(unsigned char record[LogRecordLength]) const;

    int UploadFileKind() const;
    bool IsUploadFlagSet() const;

    QString ProgramVersionLine() const;
    QString DateLine() const;
    QString TimeLine() const;
    QString DateTimeText() const;
    QString LayoutVersionText() const;
    QString FirmwareVersionText() const;

private:
    unsigned char byteAt(int index) const;
    bool isFullHeader() const { return m_data.size() >= HeaderLength; }
    bool isUploadHeader() const;
    void setBytes(int offset, const unsigned char *bytes, int count);

    QByteArray m_data;
};
