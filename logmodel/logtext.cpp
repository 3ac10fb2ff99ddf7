#include "logmodel/logtext.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr char16_t LastLatin1 = 0xFF;
const QLatin1String Unstorable("?");

struct PlainForm
{
    char16_t typed;
    const char *stored; // Latin-1
};

// Typographic punctuation and the plain form it is stored in.
constexpr PlainForm PlainForms[] = {
    {u'\u2010', "-"}, // hyphen
    {u'\u2011', "-"}, // non-breaking hyphen
    {u'\u2012', "-"}, // figure dash
    {u'\u2013', "-"}, // en dash
    {u'\u2014', "-"}, // em dash
    {u'\u2015', "-"}, // horizontal bar
    {u'\u2212', "-"}, // minus sign
    {u'\u2018', "'"}, // left single quotation mark
    {u'\u2019', "'"}, // right single quotation mark, the typographic apostrophe
    {u'\u201A', "'"}, // single low-9 quotation mark
    {u'\u201B', "'"}, // single high-reversed-9 quotation mark
    {u'\u2032', "'"}, // prime
    {u'\u201C', "\""}, // left double quotation mark
    {u'\u201D', "\""}, // right double quotation mark
    {u'\u201E', "\""}, // double low-9 quotation mark
    {u'\u201F', "\""}, // double high-reversed-9 quotation mark
    {u'\u2033', "\""}, // double prime
    {u'\u2026', "..."}, // horizontal ellipsis
    {u'\u2000', " "}, // en quad
    {u'\u2001', " "}, // em quad
    {u'\u2002', " "}, // en space
    {u'\u2003', " "}, // em space
    {u'\u2004', " "}, // three-per-em space
    {u'\u2005', " "}, // four-per-em space
    {u'\u2006', " "}, // six-per-em space
    {u'\u2007', "\xA0"}, // figure space, which does not break
    {u'\u2008', " "}, // punctuation space
    {u'\u2009', " "}, // thin space
    {u'\u200A', " "}, // hair space
    {u'\u202F', "\xA0"}, // narrow no-break space
    {u'\u205F', " "}, // medium mathematical space
};

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= LastLatin1; });
}

// What one character as a reader sees it (a grapheme cluster of a composed text) is stored as.
QString storedForm(QStringView cluster)
{
    // Line ends are clusters of two characters; each is stored as it is.
    if (isLatin1(cluster))
        return cluster.toString();
    if (cluster.size() == 1) {
        for (const PlainForm &form : PlainForms) {
            if (form.typed == cluster.front().unicode())
                return QString::fromLatin1(form.stored);
        }
    }
    return Unstorable;
}

// Calls take(typed, stored) for each character of the text as a reader sees it.
template<typename Take>
void forEachCharacter(QStringView text, Take take)
{
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, composed);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(composed).mid(start, end - start);
        take(cluster, storedForm(cluster));
        start = end;
    }
}

} // namespace

namespace LogText {

QByteArray bytes(QStringView text)
{
    return stored(text).toLatin1();
}

QString stored(QStringView text)
{
    // The usual text holds nothing outside Latin-1 and needs no further look.
    if (isLatin1(text))
        return text.toString();
    QString result;
    result.reserve(text.size());
    forEachCharacter(text, [&result](QStringView, const QString &stored) { result += stored; });
    return result;
}

QList<Change> changes(QStringView text)
{
    QList<Change> found;
    if (isLatin1(text))
        return found;
    forEachCharacter(text, [&found](QStringView typed, const QString &stored) {
        if (typed == stored)
            return;
        const Change change {typed.toString(), stored};
        if (!found.contains(change))
            found.append(change);
    });
    return found;
}

} // namespace LogText
