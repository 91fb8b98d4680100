#pragma once

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The colours of one state of a button: text, background and border.
class ButtonColors : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor text READ text NOTIFY textChanged FINAL)
    Q_PROPERTY(QColor background READ background NOTIFY backgroundChanged FINAL)
    Q_PROPERTY(QColor border READ border NOTIFY borderChanged FINAL)

public:
    explicit ButtonColors(QObject *parent = nullptr);

    QColor text() const { return m_text; }

    QColor background() const { return m_background; }

    QColor border() const { return m_border; }

    // Fills the colours from a colour group; a key left out takes the parent's colour.
    // Without a parent every key must be given.
    bool load(const QJsonObject &object, const ButtonColors *parent);

signals:
    void textChanged();
    void backgroundChanged();
    void borderChanged();

private:
    QColor m_text;
    QColor m_background;
    QColor m_border;
};
