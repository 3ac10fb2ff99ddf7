#pragma once

// Validates a UDDF document as the tests read an export: a copy with the UDDF 3.3 namespace
// declared on its root is checked by xmllint against tests/support/uddf/uddf_export.xsd, and
// every ref of the document must name an id of the same document (xmllint does not report a
// reference that matches no identifier).
//
//     const QByteArray complaints = UddfSchemaCheck::complaints(xml, schemaPath);
//     QVERIFY2(complaints.isEmpty(), complaints.constData());

#include "tests/support/hangbound.h"

#include <QByteArray>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>
#include <QXmlStreamReader>

namespace UddfSchemaCheck {

inline const QByteArray &uddfNamespace()
{
    static const QByteArray text("http://www.streit.cc/uddf/3.3/");
    return text;
}

// The refs of the document that name no id of it, and ids declared twice; empty when every
// reference resolves. A document that is not well-formed XML gives its parse error.
inline QStringList unresolvedReferences(const QByteArray &xml)
{
    QSet<QString> ids;
    QStringList duplicated;
    QStringList refs;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.hasAttribute(QLatin1String("id"))) {
            const QString id = attributes.value(QLatin1String("id")).toString();
            if (ids.contains(id))
                duplicated << QStringLiteral("id %1 declared twice").arg(id);
            ids.insert(id);
        }
        if (attributes.hasAttribute(QLatin1String("ref")))
            refs << attributes.value(QLatin1String("ref")).toString();
    }
    if (reader.hasError())
        return {QStringLiteral("not well-formed: ") + reader.errorString()};
    QStringList problems = duplicated;
    for (const QString &ref : std::as_const(refs)) {
        if (!ids.contains(ref))
            problems << QStringLiteral("ref \"%1\" names no id").arg(ref);
    }
    problems.removeDuplicates();
    return problems;
}

// Everything that keeps the document from validating: xmllint's complaints about the copy with
// the namespace declared, then the unresolved references. Empty when the document is valid.
// xmllint is given `lintBoundMs` to end.
inline QByteArray complaints(const QByteArray &document, const QString &schemaPath,
                             int lintBoundMs = 300000)
{
    QByteArray xml = document;
    const qsizetype root = xml.indexOf("<uddf");
    if (root < 0)
        return "no uddf root";
    if (xml.indexOf("xmlns", root) >= 0 && xml.indexOf("xmlns", root) < xml.indexOf('>', root))
        return "the export declares a namespace of its own";
    xml.insert(root + 5, " xmlns=\"" + uddfNamespace() + '"');

    QTemporaryFile copy;
    if (!copy.open() || copy.write(xml) != xml.size() || !copy.flush())
        return "copy not written";
    QProcess lint;
    const HangBound::Step step(QStringLiteral("xmllint checks a document against the schema"));
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                schemaPath, copy.fileName()});
    const int boundMs = HangBound::ms(lintBoundMs);
    if (!lint.waitForFinished(boundMs)) {
        lint.kill();
        lint.waitForFinished();
        return "xmllint did not end within " + QByteArray::number(boundMs) + " ms";
    }
    if (lint.exitStatus() != QProcess::NormalExit)
        return "xmllint did not run";
    QByteArray result;
    if (lint.exitCode() != 0)
        result = lint.readAllStandardError().left(3000) + "xmllint exit code "
            + QByteArray::number(lint.exitCode()) + '\n';
    for (const QString &problem : unresolvedReferences(document))
        result += problem.toUtf8() + '\n';
    return result;
}

} // namespace UddfSchemaCheck
