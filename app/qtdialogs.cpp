/*
 * Implements Dialogs with modal Qt dialogs parented to m_parent and run through exec(). Button
 * captions are set explicitly in Russian. Cancelling gives false or nullopt to the caller.
 */
#include "qtdialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kTitle = QStringLiteral("Вирсалон");

void box(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox mb(icon, kTitle, text, QMessageBox::Ok, parent);
    // Setting the text makes the caption independent of Qt's own translations.
    mb.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    mb.exec();
}
} // namespace

void QtDialogs::message(const QString &text)
{
    box(m_parent, QMessageBox::NoIcon, text);
}

void QtDialogs::error(const QString &text)
{
    box(m_parent, QMessageBox::Critical, text);
}

bool QtDialogs::confirm(const QString &text)
{
    QMessageBox mb(QMessageBox::Question, kTitle, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    mb.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    mb.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // Any close other than Yes, including the window's close button, counts as no.
    return mb.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::openFile(const QString &startDir, const QString &filter,
                                           const QString &defaultSuffix)
{
    QFileDialog dialog(m_parent, QString(), startDir, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancel or an empty selection gives nullopt; otherwise the first selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::saveFile(const QString &suggestedPath, const QString &filter,
                                           const QString &defaultSuffix)
{
    QFileDialog dialog(m_parent, QStringLiteral("Сохранить как"), suggestedPath, filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Preselecting the suggested path fills in the name field as well as the folder.
    dialog.selectFile(suggestedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<int> QtDialogs::chooseItem(const QString &text, const QStringList &items)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(kTitle);
    dialog.setLabelText(text);
    dialog.setComboBoxItems(items);
    // A non-editable combo box keeps the chosen text one of items.
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The index is found by matching text, so among duplicate items the first is returned.
    const qsizetype index = items.indexOf(dialog.textValue());
    if (index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}
