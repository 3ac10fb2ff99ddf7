#include "app/diveinformationpage.h"

#include "core/helpers.h"
#include "logmodel/logtext.h"
#include "logmodel/vyloginformation.h"
#include "ui_mainwindow.h"
#include "widgets/dialogstyle.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QList>
#include <QResizeEvent>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

constexpr int DiveTypeOther = VyLogInformation::DiveTypeOther;

// The twenty dive-type check boxes in flag order: flag i is the box at position i.
constexpr QCheckBox *Ui_MainWindow::*const DiveTypeBoxes[] = {
    &Ui_MainWindow::checkBox_Sea,         &Ui_MainWindow::checkBox_River,
    &Ui_MainWindow::checkBox_LakeQuarry,  &Ui_MainWindow::checkBox_Cave,
    &Ui_MainWindow::checkBox_Reef,        &Ui_MainWindow::checkBox_Wall,
    &Ui_MainWindow::checkBox_Wreck,       &Ui_MainWindow::checkBox_Drift,
    &Ui_MainWindow::checkBox_Shore,       &Ui_MainWindow::checkBox_Education,
    &Ui_MainWindow::checkBox_Instruction, &Ui_MainWindow::checkBox_Night,
    &Ui_MainWindow::checkBox_Search,      &Ui_MainWindow::checkBox_Recovery,
    &Ui_MainWindow::checkBox_Research,    &Ui_MainWindow::checkBox_Photo,
    &Ui_MainWindow::checkBox_SightSeeing, &Ui_MainWindow::checkBox_Ice,
    &Ui_MainWindow::checkBox_Other,       &Ui_MainWindow::checkBox_DPV,
};
static_assert(std::size(DiveTypeBoxes) == VyLogInformation::DiveTypeCount,
              "one box per dive-type flag");
static_assert(DiveTypeBoxes[DiveTypeOther] == &Ui_MainWindow::checkBox_Other,
              "the \"Other\" box stands for the \"Other\" flag");

// The six free texts of the details, in form order ("Other" has its own rules).
std::array<QLineEdit *, 6> detailTexts(const Ui_MainWindow &ui)
{
    return {ui.lineEdit_Location, ui.lineEdit_DiveSite, ui.lineEdit_Visibility,
            ui.lineEdit_Partner,  ui.lineEdit_DiveBoat, ui.lineEdit_DiveNumber};
}

// Weather, wind direction, wind speed and sea state: the item index is the stored code.
std::array<QComboBox *, 4> conditionCombos(const Ui_MainWindow &ui)
{
    return {ui.comboBox_Weather, ui.comboBox_WindDirection, ui.comboBox_WindSpeed,
            ui.comboBox_SeaState};
}

const QLatin1String TextNoteName("label_TextNote");
const QLatin1String NotesAreaName("notesArea");

QString pageText(const char *text)
{
    return QCoreApplication::translate("DiveInformationPage", text);
}

// How many of a field's characters that cannot be stored the note names.
constexpr int ListedUnstorable = 12;

// A typed character with its code points: one the font has no picture for still says which. A
// control character shows as nothing, so it is named by its code point alone.
QString namedCharacter(const QString &typed)
{
    QStringList points;
    bool shown = true;
    for (const char32_t point : typed.toUcs4()) {
        points << QStringLiteral("U+%1").arg(quint32(point), 4, 16, QLatin1Char('0')).toUpper();
        shown = shown && QChar::category(point) != QChar::Other_Control;
    }
    const QString named = points.join(u' ');
    return shown ? QStringLiteral("%1 (%2)").arg(typed, named) : named;
}

// The Notes box with the note below it, sharing the room the page gives the Notes box. The page
// asks for the Notes box's room alone, whether a note shows or not: the note takes the height its
// wrapped text needs from the Notes editor, down to the editor's least height. Laid out in the
// page's grid instead, a note would add its height to what the page asks for, and the window,
// whose pages never get less than they ask for, would grow, and stay grown, when a note shows.
class NotesArea : public QWidget
{
public:
    // Takes the place of `notes` in `layout`.
    NotesArea(QGridLayout *layout, QWidget *notes, QLabel *note)
        : QWidget(notes->parentWidget()),
          m_notes(notes),
          m_note(note),
          m_spacing(std::max(0, layout->verticalSpacing()))
    {
        setSizePolicy(notes->sizePolicy());
        delete layout->replaceWidget(notes, this);
        // A widget given a new parent is hidden until shown again.
        notes->setParent(this);
        notes->show();
        note->setParent(this);
    }

    QSize sizeHint() const override { return m_notes->sizeHint(); }
    QSize minimumSizeHint() const override { return m_notes->minimumSizeHint(); }

    // Places the Notes box and, when it shows, the note.
    void arrange()
    {
        int notesHeight = height();
        if (m_note->isVisibleTo(this)) {
            const int room = notesHeight - m_notes->minimumSizeHint().height() - m_spacing;
            const int noteHeight
                = std::clamp(m_note->heightForWidth(width()), 0, std::max(0, room));
            notesHeight -= noteHeight + m_spacing;
            m_note->setGeometry(0, height() - noteHeight, width(), noteHeight);
        }
        m_notes->setGeometry(0, 0, width(), std::max(0, notesHeight));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

    // A child's new size hint (the note's text, the Notes box's contents).
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        }
        return QWidget::event(event);
    }

private:
    QWidget *m_notes;
    QLabel *m_note;
    int m_spacing;
};

} // namespace

QCheckBox *DiveInformationPage::diveTypeBox(int flag) const
{
    return flag >= 0 && flag < int(std::size(DiveTypeBoxes)) ? m_ui.*DiveTypeBoxes[flag] : nullptr;
}

int DiveInformationPage::diveTypeFlag(const QCheckBox *box) const
{
    for (int flag = 0; flag < int(std::size(DiveTypeBoxes)); ++flag) {
        if (box && m_ui.*DiveTypeBoxes[flag] == box)
            return flag;
    }
    return -1;
}

void DiveInformationPage::showConditionChoices()
{
    const auto combos = conditionCombos(m_ui);
    const VyLogInformation::Condition conditions[]
        = {VyLogInformation::Condition::Weather, VyLogInformation::Condition::WindDirection,
           VyLogInformation::Condition::WindSpeed, VyLogInformation::Condition::SeaState};
    static_assert(std::size(conditions) == std::tuple_size_v<decltype(combos)>,
                  "one list per condition");
    for (size_t i = 0; i < combos.size(); ++i) {
        QComboBox *combo = combos[i];
        // The window's grey reaches the open lists: their current entry is drawn black.
        if (combo->styleSheet() != QLatin1String(DialogStyle::readableListEntries))
            combo->setStyleSheet(QLatin1String(DialogStyle::readableListEntries));
        const QSignalBlocker blocker(combo);
        const QStringList choices = VyLogInformation::conditionChoices(conditions[i]);
        if (combo->count() == 0) {
            combo->addItems(choices);
            continue;
        }
        for (int k = 0; k < std::min(int(choices.size()), combo->count()); ++k)
            combo->setItemText(k, choices.at(k));
    }
}

void DiveInformationPage::fill(const VyLogInformation &info)
{
    const auto texts = detailTexts(m_ui);
    const auto combos = conditionCombos(m_ui);
    QList<QWidget *> editors {m_ui.doubleSpinBox_Lat, m_ui.doubleSpinBox_Lon, m_ui.lineEdit_Other,
                              m_ui.textEdit_Notes};
    for (QWidget *edit : texts)
        editors.append(edit);
    for (QWidget *combo : combos)
        editors.append(combo);
    for (QWidget *editor : editors)
        editor->blockSignals(true);

    const QString values[] = {info.location(), info.diveSite(), info.visibility(),
                              info.partner(),  info.diveBoat(), info.diveNumber()};
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i]->setText(values[i]);

    m_ui.doubleSpinBox_Lat->setValue(info.latitude());
    m_ui.doubleSpinBox_Lon->setValue(info.longitude());

    const int codes[] = {info.weather(), info.windDirection(), info.windSpeed(), info.seaState()};
    for (size_t i = 0; i < combos.size(); ++i) {
        const bool listed = codes[i] >= 0 && codes[i] < combos[i]->count();
        combos[i]->setCurrentIndex(listed ? codes[i] : -1);
    }

    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag)
        diveTypeBox(flag)->setChecked(info.diveTypeFlag(flag));
    m_ui.lineEdit_Other->setVisible(info.diveTypeFlag(DiveTypeOther));
    m_ui.lineEdit_Other->setText(info.otherText());

    // Notes are plain text: what is shown is exactly what is saved, markup characters included.
    m_ui.textEdit_Notes->setPlainText(info.notes());

    for (QWidget *editor : editors)
        editor->blockSignals(false);
    updateLatLongLabel();
    updateTextNote();
}

void DiveInformationPage::clear()
{
    for (QLineEdit *edit : detailTexts(m_ui))
        edit->clear();
    m_ui.doubleSpinBox_Lat->setValue(0);
    m_ui.doubleSpinBox_Lon->setValue(0);
    updateLatLongLabel();
    for (QComboBox *combo : conditionCombos(m_ui))
        combo->setCurrentIndex(0);
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag)
        diveTypeBox(flag)->setChecked(false);
    m_ui.lineEdit_Other->hide();
    m_ui.lineEdit_Other->clear();
    const QSignalBlocker blocker(m_ui.textEdit_Notes);
    m_ui.textEdit_Notes->clear();
    updateTextNote();
}

void DiveInformationPage::setEditable(bool editable)
{
    for (QLineEdit *edit : detailTexts(m_ui))
        edit->setReadOnly(!editable);
    m_ui.lineEdit_Other->setReadOnly(!editable);
    m_ui.doubleSpinBox_Lat->setReadOnly(!editable);
    m_ui.doubleSpinBox_Lon->setReadOnly(!editable);
    m_ui.textEdit_Notes->setReadOnly(!editable);
    // Combo and check boxes have no read-only state.
    for (QComboBox *combo : conditionCombos(m_ui))
        combo->setEnabled(editable);
    for (int flag = 0; flag < VyLogInformation::DiveTypeCount; ++flag)
        diveTypeBox(flag)->setEnabled(editable);
}

void DiveInformationPage::updateLatLongLabel()
{
    m_ui.label_LatLong->setText(
        LatLongText(m_ui.doubleSpinBox_Lat->value(), m_ui.doubleSpinBox_Lon->value()));
}

QString DiveInformationPage::textNoteText() const
{
    // Each text with the name the page shows beside it.
    const std::pair<QString, QString> fields[] = {
        {m_ui.label->text(), m_ui.lineEdit_Location->text()},
        {m_ui.label_2->text(), m_ui.lineEdit_DiveSite->text()},
        {m_ui.label_3->text(), m_ui.lineEdit_Visibility->text()},
        {m_ui.label_4->text(), m_ui.lineEdit_Partner->text()},
        {m_ui.label_5->text(), m_ui.lineEdit_DiveBoat->text()},
        {m_ui.label_6->text(), m_ui.lineEdit_DiveNumber->text()},
        {m_ui.checkBox_Other->text(), m_ui.lineEdit_Other->text()},
        {m_ui.groupBoxNotes->title(), m_ui.textEdit_Notes->toPlainText()},
    };
    QStringList lines;
    for (const auto &[name, text] : fields) {
        QStringList items;
        // What cannot be stored is said once for all such characters of the field, and a text in
        // another script lists only its first few: the note stays a few lines long whatever was
        // typed.
        QStringList unstorable;
        int unstorableCount = 0;
        for (const LogText::Change &change : LogText::changes(text)) {
            if (!change.unstorable()) {
                // What is stored is Latin-1 alone, so typographic quotes around it are never
                // part of it, and a stored space or quote mark stands clear of the separator.
                items << pageText("%1 is saved as \u201C%2\u201D")
                             .arg(namedCharacter(change.typed), change.stored);
            } else if (++unstorableCount <= ListedUnstorable) {
                unstorable << namedCharacter(change.typed);
            }
        }
        if (unstorableCount == 1) {
            items << pageText("%1 cannot be stored and is saved as \u201C?\u201D")
                         .arg(unstorable.first());
        } else if (unstorableCount > 1) {
            QString listed = unstorable.join(QStringLiteral(", "));
            if (unstorableCount > ListedUnstorable)
                listed = QCoreApplication::translate("DiveInformationPage", "%1 and %n more",
                                                     nullptr, unstorableCount - ListedUnstorable)
                             .arg(listed);
            items << pageText("%1 cannot be stored and are saved as \u201C?\u201D").arg(listed);
        }
        if (!items.isEmpty())
            lines << pageText("%1: %2").arg(name, items.join(QStringLiteral("; ")));
    }
    if (lines.isEmpty())
        return QString();
    lines.prepend(pageText("The log keeps only Western European letters and signs. When it is "
                           "saved:"));
    return lines.join(QLatin1Char('\n'));
}

QLabel *DiveInformationPage::textNote()
{
    QWidget *page = m_ui.tabDiveInformation;
    if (auto *note = page->findChild<QLabel *>(TextNoteName))
        return note;
    auto *note = new QLabel(page);
    note->setObjectName(TextNoteName);
    // The typed characters are shown as they are, whatever they look like as markup.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->hide();
    auto *area = new NotesArea(m_ui.gridLayout_13, m_ui.groupBoxNotes, note);
    area->setObjectName(NotesAreaName);
    return note;
}

void DiveInformationPage::updateTextNote()
{
    const QString text = textNoteText();
    QLabel *note = textNote();
    if (note->text() != text)
        note->setText(text);
    note->setVisible(!text.isEmpty());
    static_cast<NotesArea *>(note->parentWidget())->arrange();
}
