#include "logmodel/logtext.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

constexpr char16_t LastLatin1 = 0xFF;
constexpr QStringView Unstorable = u"?";

struct PlainForm
{
    char16_t typed;
    const char16_t *stored;
};

// Typographic punctuation and the plain form it is stored in.
constexpr PlainForm PlainForms[] = {
    {u'\u2010', u"-"}, // hyphen
    {u'\u2011', u"-"}, // non-breaking hyphen
    {u'\u2012', u"-"}, // figure dash
    {u'\u2013', u"-"}, // en dash
    {u'\u2014', u"-"}, // em dash
    {u'\u2015', u"-"}, // horizontal bar
    {u'\u2212', u"-"}, // minus sign
    {u'\u2018', u"'"}, // left single quotation mark
    {u'\u2019', u"'"}, // right single quotation mark, the typographic apostrophe
    {u'\u201A', u"'"}, // single low-9 quotation mark
    {u'\u201B', u"'"}, // single high-reversed-9 quotation mark
    {u'\u2032', u"'"}, // prime
    {u'\u201C', u"\""}, // left double quotation mark
    {u'\u201D', u"\""}, // right double quotation mark
    {u'\u201E', u"\""}, // double low-9 quotation mark
    {u'\u201F', u"\""}, // double high-reversed-9 quotation mark
    {u'\u2033', u"\""}, // double prime
    {u'\u2026', u"..."}, // horizontal ellipsis
    {u'\u2000', u" "}, // en quad
    {u'\u2001', u" "}, // em quad
    {u'\u2002', u" "}, // en space
    {u'\u2003', u" "}, // em space
    {u'\u2004', u" "}, // three-per-em space
    {u'\u2005', u" "}, // four-per-em space
    {u'\u2006', u" "}, // six-per-em space
    {u'\u2007', u"\u00A0"}, // figure space, which does not break
    {u'\u2008', u" "}, // punctuation space
    {u'\u2009', u" "}, // thin space
    {u'\u200A', u" "}, // hair space
    {u'\u202F', u"\u00A0"}, // narrow no-break space
    {u'\u205F', u" "}, // medium mathematical space
};

// Latin-1 apart from the control characters below the space: of those a log keeps only the tab
// and the line ends a note is written with. The others show as nothing in a field and no UDDF
// document may hold them.
bool keptAsTyped(char16_t c)
{
    if (c < u' ')
        return c == u'\t' || c == u'\n' || c == u'\r';
    return c <= LastLatin1;
}

bool keptAsTyped(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return keptAsTyped(c.unicode()); });
}

// What one character as a reader sees it (a grapheme cluster of a composed text) is stored as:
// the cluster itself or a text of the program's own, so nothing is copied.
QStringView storedForm(QStringView cluster)
{
    // Line ends are clusters of two characters; each is stored as it is.
    if (keptAsTyped(cluster))
        return cluster;
    if (cluster.size() == 1) {
        for (const PlainForm &form : PlainForms) {
            if (form.typed == cluster.front().unicode())
                return form.stored;
        }
    }
    return Unstorable;
}

// Qt's hash of a text, for the standard set, which fills several times faster than QSet.
struct ViewHash
{
    size_t operator()(QStringView text) const { return qHash(text); }
};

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
    if (keptAsTyped(text))
        return text.toString();
    QString result;
    result.reserve(text.size());
    forEachCharacter(text, [&result](QStringView, QStringView stored) { result += stored; });
    return result;
}

QList<Change> changes(QStringView text)
{
    QList<Change> found;
    if (keptAsTyped(text))
        return found;
    // Checked at every keystroke over every field, so a repeat is told at once whatever the
    // length of the text (a character is always stored alike, so what was typed tells it): a
    // character of one code unit by a flag of its own, any other by a set of those listed.
    std::vector<bool> listedUnits(0x10000, false);
    std::unordered_set<QString, ViewHash> listedOthers;
    forEachCharacter(text, [&](QStringView typed, QStringView stored) {
        if (typed == stored)
            return;
        if (typed.size() == 1) {
            const char16_t unit = typed.front().unicode();
            if (listedUnits[unit])
                return;
            listedUnits[unit] = true;
        } else if (!listedOthers.insert(typed.toString()).second) {
            return;
        }
        found.append(Change {typed.toString(), stored.toString()});
    });
    return found;
}

} // namespace LogText
