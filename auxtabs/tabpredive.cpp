/*
 * Sets up the pre-dive page's widgets from its generated form, nothing more.
 */
#include "tabpredive.h"

#include "ui_tabpredive.h"

tabPreDive::tabPreDive(QWidget *parent) : QWidget(parent), ui(new Ui::tabPreDive)
{
    ui->setupUi(this);
}

tabPreDive::~tabPreDive() = default;
