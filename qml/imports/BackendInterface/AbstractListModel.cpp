/*
 * Base list model that puts a "*" before the current row's text and re-announces every row when
 * the current row moves or the language changes, so views ask the subclass's data() again.
 */
#include "AbstractListModel.h"

#include "LanguageChangeWatcher.h"

AbstractListModel::AbstractListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The first row's text is translated when it is asked for.
    new LanguageChangeWatcher(this, [this] { announceAllRowsChanged(); });
}

QHash<int, QByteArray> AbstractListModel::roleNames() const
{
    return {{Text, "txt"}, {Value, "value"}};
}

void AbstractListModel::setCurrent(int row)
{
    m_current = row;
    announceAllRowsChanged();
}

QString AbstractListModel::marked(int row, const QString &text) const
{
    return row == m_current ? QStringLiteral("*") + text : text;
}

void AbstractListModel::announceAllRowsChanged()
{
    const int rows = rowCount();
    // Skipped on an empty list, which has no rows to span.
    if (rows > 0)
        emit dataChanged(index(0), index(rows - 1));
}
