/*
 * Builds the chart options dialog's widgets in code and lays them out in nested box layouts: the
 * group list with its four group buttons, the trace tree with its reset and save buttons and the
 * up/down arrow pair, the primary unit combo and the close button. setupUi() creates and places
 * every widget, sets their texts through retranslateUi() and then wires the dialog's slots to
 * them. The form's pointer members are null until setupUi() has run.
 */
#include "diveview/chartoptionsform.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands back the same pointer, so a widget is created, named and stored
// in one expression. connectSlotsByName() matches these names against slots such as
// on_addBtn_clicked.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A fixed 16×16 button whose icon is loaded from the given Qt resource path.
QPushButton *arrowButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = named(new QPushButton(parent), name);
    button->setFixedSize(16, 16);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    return button;
}

} // namespace

void ChartOptionsForm::setupUi(QDialog *dialog)
{
    // An object name the caller has already set is kept; only an empty one is replaced.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ChartOptionsDialog"));
    dialog->resize(777, 797);
    dialog->setSizeGripEnabled(true);

    auto *outer = new QVBoxLayout(dialog);

    labelTraceGroup = named(new QLabel(dialog), "labelTraceGroup");
    outer->addWidget(labelTraceGroup);

    auto *groupRow = new QHBoxLayout;
    traceGroups = named(new QListWidget(dialog), "traceGroups");
    // Stretch factor 1 gives the list all spare width, so the button column keeps its natural
    // width.
    groupRow->addWidget(traceGroups, 1);
    auto *groupButtons = new QVBoxLayout;
    addBtn = named(new QPushButton(dialog), "addBtn");
    copyBtn = named(new QPushButton(dialog), "copyBtn");
    renameBtn = named(new QPushButton(dialog), "renameBtn");
    removeBtn = named(new QPushButton(dialog), "removeBtn");
    for (QPushButton *button : {addBtn, copyBtn, renameBtn, removeBtn})
        groupButtons->addWidget(button);
    // The expanding spacer pushes the buttons to the top of their column.
    groupButtons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    groupRow->addLayout(groupButtons);
    outer->addLayout(groupRow);

    labelGroupItems = named(new QLabel(dialog), "labelGroupItems");
    outer->addWidget(labelGroupItems);

    auto *itemRow = new QHBoxLayout;
    traceItems = named(new QTreeWidget(dialog), "traceItems");
    traceItems->setColumnCount(2);
    traceItems->header()->setVisible(false);
    // Without this the second column would widen to fill the tree's width.
    traceItems->header()->setStretchLastSection(false);
    itemRow->addWidget(traceItems, 1);
    auto *itemButtons = new QVBoxLayout;
    resetDefaultsBtn = named(new QPushButton(dialog), "resetDefaultsBtn");
    resetDefaultOrderBtn = named(new QPushButton(dialog), "resetDefaultOrderBtn");
    resetDefaultColorsBtn = named(new QPushButton(dialog), "resetDefaultColorsBtn");
    saveChangesBtn = named(new QPushButton(dialog), "saveChangesBtn");
    for (QPushButton *button :
         {resetDefaultsBtn, resetDefaultOrderBtn, resetDefaultColorsBtn, saveChangesBtn})
        itemButtons->addWidget(button);
    itemButtons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    moveItem = named(new QWidget(dialog), "moveItem");
    // The arrows and the "Move Item" label share their own widget, so they sit side by side inside
    // the button column.
    auto *moveRow = new QHBoxLayout(moveItem);
    moveRow->setContentsMargins(6, 0, 6, 0);
    moveRow->setSpacing(2);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(2);
    moveUpBtn = arrowButton(moveItem, "moveUpBtn", ":/Images/order_arrow_up.png");
    moveDownBtn = arrowButton(moveItem, "moveDownBtn", ":/Images/order_arrow_down.png");
    arrows->addWidget(moveUpBtn);
    arrows->addWidget(moveDownBtn);
    moveRow->addLayout(arrows);
    labelMoveItem = named(new QLabel(moveItem), "labelMoveItem");
    labelMoveItem->setAlignment(Qt::AlignCenter);
    moveRow->addWidget(labelMoveItem, 1);
    itemButtons->addWidget(moveItem);
    itemButtons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    itemRow->addLayout(itemButtons);
    // Stretch 1 hands the dialog's spare height to this row, the trace tree.
    outer->addLayout(itemRow, 1);

    labelAxisUnits = named(new QLabel(dialog), "labelAxisUnits");
    outer->addWidget(labelAxisUnits);
    widgetPrimaryUnitCombo = named(new QWidget(dialog), "widgetPrimaryUnitCombo");
    auto *unitRow = new QHBoxLayout(widgetPrimaryUnitCombo);
    // Zero margins and the trailing spacer keep the combo at its size hint, flush left.
    unitRow->setContentsMargins(0, 0, 0, 0);
    primaryUnitCombo = named(new QComboBox(widgetPrimaryUnitCombo), "primaryUnitCombo");
    unitRow->addWidget(primaryUnitCombo);
    unitRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(widgetPrimaryUnitCombo);

    auto *closeRow = new QHBoxLayout;
    closeRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    closeBtn = named(new QPushButton(dialog), "closeBtn");
    closeBtn->setMinimumSize(125, 40);
    closeRow->addWidget(closeBtn);
    // Spacers on both sides centre the close button.
    closeRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(closeRow);

    // Runs only after every label and button exists, because it sets text on each of them.
    retranslateUi(dialog);
    // Comes last so that every object name is already set when slots are matched by name.
    QMetaObject::connectSlotsByName(dialog);
}

void ChartOptionsForm::retranslateUi(QDialog *dialog)
{
    // Translations are looked up under the "ChartOptionsDialog" context, whatever the dialog's
    // object name is.
    const auto tr
        = [](const char *text) { return QCoreApplication::translate("ChartOptionsDialog", text); };
    dialog->setWindowTitle(tr("Chart Options"));
    labelTraceGroup->setText(tr("TRACE GROUP"));
    addBtn->setText(tr("Add Group"));
    copyBtn->setText(tr("Copy Group"));
    renameBtn->setText(tr("Rename Group"));
    removeBtn->setText(tr("Remove Group"));
    labelGroupItems->setText(tr("GROUP ITEMS"));
    resetDefaultsBtn->setText(tr("Reset Default Items"));
    resetDefaultOrderBtn->setText(tr("Reset Item Order"));
    resetDefaultColorsBtn->setText(tr("Reset Default Colours"));
    saveChangesBtn->setText(tr("Save Changes"));
    labelMoveItem->setText(tr("Move Item"));
    labelAxisUnits->setText(tr("AXIS UNITS"));
    // The ampersand makes Alt+C the button's shortcut.
    closeBtn->setText(tr("&CLOSE"));
}
