/*
 * Sets up the file information dialog's widgets from its generated form.
 */
#include "tabfileinfo.h"

#include "ui_tabfileinfo.h"

tabFileInfo::tabFileInfo(QWidget *parent) : QDialog(parent), ui(new Ui::tabFileInfo)
{
    ui->setupUi(this);
}

tabFileInfo::~tabFileInfo() = default;
