#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// Base of the lists that mark the entry chosen in the screen: every row has a display text
// ("txt") and a value ("value"), and the row set as current shows a "*" in front of its text.
class AbstractListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int current READ current WRITE setCurrent)

public:
    enum Roles { Text = 0, Value = 1 };

    explicit AbstractListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    int current() const { return m_current; }

    // Moves the "*" mark to the row (-1: no row) and tells the views.
    void setCurrent(int row);

    // The row whose value is the given one; each list says what it gives when none is.
    Q_INVOKABLE virtual int indexOf(const QString &value) const = 0;

protected:
    // The text of a row with the mark when it is the current one.
    QString marked(int row, const QString &text) const;
    // Tells the views that every row may show another text.
    void announceAllRowsChanged();

private:
    int m_current = -1;
};
