#include "logmodel/uddfverifier.h"

#include "core/regularfile.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

const QString XmlErrorPrefix = QStringLiteral("XML Error: ");

} // namespace

UddfVerifier::UddfVerifier() = default;

void UddfVerifier::reset()
{
    m_rootSeen = false;
    m_collecting = false;
    m_inCode = false;
    m_verified = false;
    m_skipText = false;
    m_currentText.clear();
    m_storedCode.clear();
    m_gatheredText.clear();
    m_errorText.clear();
    m_version.clear();
}

bool UddfVerifier::verify(const QString &fileName)
{
    reset();
    // What stands under the name is judged before it is opened, and opened once: a pipe would
    // hold the open (and the worker that verifies with it), a device may act on being opened or
    // read for ever, and a file past the bound is refused without a byte of it being read.
    QFile file;
    QString reason;
    const RegularFile::Outcome opened
        = RegularFile::open(fileName, MaxFileBytes, &file, QIODevice::ReadOnly, &reason);
    if (opened == RegularFile::Outcome::OpenFailed) {
        m_errorText = QStringLiteral("Cannot open file for reading: ") + reason;
        return false;
    }
    if (opened != RegularFile::Outcome::Read) {
        m_errorText = RegularFile::refusedText(opened, MaxFileBytes);
        return false;
    }
    return read(file, MaxFileBytes);
}

bool UddfVerifier::verify(QIODevice &device)
{
    reset();
    return read(device, -1);
}

bool UddfVerifier::read(QIODevice &device, qint64 byteLimit)
{
    // A document that is not read to its end is never reported as verified, even when a code
    // before the fault matched.
    const auto fail = [this](const QString &error) {
        m_errorText = error;
        m_verified = false;
        return false;
    };
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
        // A file that grows while it is read is read up to the bound and no further.
        if (byteLimit >= 0 && device.pos() > byteLimit)
            return fail(RegularFile::refusedText(RegularFile::Outcome::TooLarge, byteLimit));
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument:
            m_rootSeen = false;
            m_collecting = false;
            m_errorText.clear();
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.qualifiedName();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (!m_rootSeen && name != u"uddf")
                return fail(QString());
            if (name == u"uddf") {
                m_rootSeen = true;
                m_gatheredText.clear();
                m_inCode = false;
                m_verified = false;
                m_skipText = false;
                const QStringView version = attributes.value(QLatin1String("version"));
                if (!version.isEmpty()) {
                    m_version = version.toString();
                    m_gatheredText.appendAttribute(u"version", version);
                }
            } else if (name == u"verificationcode") {
                m_inCode = true;
            } else if (name == u"para") {
                m_skipText = true;
            } else {
                for (const QXmlStreamAttribute &attribute : attributes)
                    m_gatheredText.appendAttribute(attribute.qualifiedName(), attribute.value());
            }
            m_collecting = true;
            m_currentText.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            m_currentText += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (m_collecting) {
                const bool hasText = !UddfVerificationText::isXmlWhitespace(m_currentText);
                if (!m_inCode && !m_skipText && hasText)
                    m_gatheredText.append(m_currentText);
                m_skipText = false;
                if (xml.qualifiedName() == u"verificationcode") {
                    m_storedCode = hasText ? m_currentText : QString();
                    m_verified = m_gatheredText.code() == m_storedCode;
                }
                m_collecting = false;
            }
            m_currentText.clear();
            break;
        case QXmlStreamReader::Invalid:
            return fail(XmlErrorPrefix + xml.errorString());
        default:
            // Comments, processing instructions, the DTD and entity references carry no data.
            break;
        }
    }
    if (xml.hasError())
        return fail(XmlErrorPrefix + xml.errorString());
    return true;
}
