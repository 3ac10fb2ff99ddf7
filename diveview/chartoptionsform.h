#ifndef VY_DIVEVIEW_CHARTOPTIONSFORM_H
#define VY_DIVEVIEW_CHARTOPTIONSFORM_H

class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QWidget;

// The widgets of the chart options dialog, built in code. Every widget carries the object name
// the dialog's slots are connected by, so setupUi() ends by connecting them by name.
struct ChartOptionsForm
{
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QLabel *labelTraceGroup = nullptr;
    QListWidget *traceGroups = nullptr;
    QPushButton *addBtn = nullptr;
    QPushButton *copyBtn = nullptr;
    QPushButton *renameBtn = nullptr;
    QPushButton *removeBtn = nullptr;
    QLabel *labelGroupItems = nullptr;
    QTreeWidget *traceItems = nullptr;
    QPushButton *resetDefaultsBtn = nullptr;
    QPushButton *resetDefaultOrderBtn = nullptr;
    QPushButton *resetDefaultColorsBtn = nullptr;
    QPushButton *saveChangesBtn = nullptr;
    QWidget *moveItem = nullptr;
    QPushButton *moveUpBtn = nullptr;
    QPushButton *moveDownBtn = nullptr;
    QLabel *labelMoveItem = nullptr;
    QLabel *labelAxisUnits = nullptr;
    QWidget *widgetPrimaryUnitCombo = nullptr;
    QComboBox *primaryUnitCombo = nullptr;
    QPushButton *closeBtn = nullptr;
};

#endif // VY_DIVEVIEW_CHARTOPTIONSFORM_H
