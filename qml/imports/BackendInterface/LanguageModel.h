/*
 * Declares the language list model and the roles under which QML reads a row's shown name, locale
 * and flag. The row helpers return empty text for a row outside the list, so callers can pass any
 * index.
 */
#pragma once

#include "LanguageItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QtQml/qqmlregistration.h>

#include <log4cplus/logger.h>

// The languages the panel offers; choosing one announces its locale.
class LanguageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    // Roles start at Qt::UserRole, so Name is 256, Lang 257 and Flag 258.
    enum Roles { Name = Qt::UserRole, Lang, Flag };
    Q_ENUM(Roles)

    explicit LanguageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QString getText(int row) const;
    Q_INVOKABLE QString getFlag(int row) const;
    Q_INVOKABLE void setCurrent(int row);
    Q_INVOKABLE int indexOf(const QLocale &locale) const;

signals:
    void languageChanged(QLocale newLocale);

private:
    // The bounds check shared by data and the row helpers.
    bool isRow(int row) const { return row >= 0 && row < m_items.size(); }

    // The language's name in the panel's language.
    QString shownName(int row) const;

    // Filled in the constructor; never changed afterwards.
    QList<LanguageItem> m_items;
    log4cplus::Logger m_logger;
};
