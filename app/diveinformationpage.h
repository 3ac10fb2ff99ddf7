#pragma once

class QCheckBox;
class QLabel;
class QString;
class Ui_MainWindow;
class VyLogInformation;

// The "Dive Information" page of the main form, apart from the window: which editor shows which
// field of a log's information record, which dive-type flag each check box stands for, and
// filling, clearing and locking the editors. It holds only a reference to the form, so the
// window makes one wherever it needs it.
class DiveInformationPage
{
public:
    explicit DiveInformationPage(Ui_MainWindow &ui) : m_ui(ui) { }

    // The check box of a dive-type flag (0 .. VyLogInformation::DiveTypeCount - 1), and the flag
    // of a check box: -1 for any widget that is not a dive-type box.
    QCheckBox *diveTypeBox(int flag) const;
    int diveTypeFlag(const QCheckBox *box) const;

    // Lists the conditions' entries (weather, wind direction, wind speed, sea state) in the
    // current language, from the log model's lists (VyLogInformation::conditionChoices), which
    // vy-logdecode prints too. The first call fills the empty lists with the first entry chosen;
    // later calls rename the entries and keep the choice. The lists say nothing meanwhile. The
    // open lists show their current entry in black.
    void showConditionChoices();

    // Shows `info` without changing it: the editors' change signals are held back while they are
    // filled, so a value an editor cannot show as stored (a position beyond its range, a code
    // outside its list) is shown as near as the editor can and stays as it is in the log until
    // the user edits that field.
    void fill(const VyLogInformation &info);
    // Empties every editor; the conditions go back to their first entry, "Other" is hidden.
    void clear();
    void setEditable(bool editable);
    // The position label below the latitude and longitude editors.
    void updateLatLongLabel();

    // The note below the notes that tells, before the log is saved, which of the characters in
    // the editors the log cannot keep as typed and what it stores instead (LogText), field by
    // field; hidden while every text is kept as typed. Filling and clearing update it; the
    // window updates it after each edit of a text.
    void updateTextNote();
    // The note's text for what the editors hold now; empty when every text is kept as typed.
    QString textNoteText() const;
    // The note (made the first time it is needed).
    QLabel *textNote();

private:
    Ui_MainWindow &m_ui;
};
