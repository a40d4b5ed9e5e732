#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QToolButton;

// The foot of a channel card: the row "Cómo conectarlo, paso a paso", which unfolds and folds
// the steps that connect the channel on the outside service's side. Closed at first; being
// open is all it keeps.
class ChannelGuide : public QWidget {
    Q_OBJECT
public:
    explicit ChannelGuide(const QString& channelId, QWidget* parent = nullptr);

    // The steps as shown, "1. …", "2. …"; every id without a list of its own ("tiktok" among
    // them) gets the one step that says the connection is not there yet.
    static QStringList pasos(const QString& channelId);

    bool abierta() const;
    void setAbierta(bool abierta);
    // The row that folds and unfolds, "guia-cabecera".
    QToolButton* cabecera() const { return cabecera_; }

private:
    QToolButton* cabecera_;
    QWidget* pasos_;
};
