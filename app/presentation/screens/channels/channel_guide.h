#pragma once

#include "presentation/widgets/plegable.h"

#include <QString>
#include <QStringList>

// The foot of a channel card: the row "Cómo conectarlo, paso a paso" ("guia-cabecera"), which
// unfolds and folds the steps that connect the channel on the outside service's side.
class ChannelGuide : public Plegable {
    Q_OBJECT
public:
    explicit ChannelGuide(const QString& channelId, QWidget* parent = nullptr);

    // The steps as shown, "1. …", "2. …"; every id without a list of its own ("tiktok" among
    // them) gets the one step that says the connection is not there yet.
    static QStringList pasos(const QString& channelId);
};
