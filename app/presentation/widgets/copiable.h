#pragma once

#include <QString>
#include <QWidget>

class Clock;
class QToolButton;

// A full-width block with `texto` in a monospaced font, selectable, and a copy button
// ("copiable-copiar", tooltip "Copiar") that puts all of it on the clipboard and says "Copiado".
// Given a clock, the text is a secret: it is copied with copiarSecreto, so the clipboard is
// cleared a minute later.
class Copiable : public QWidget {
    Q_OBJECT
public:
    explicit Copiable(const QString& texto, QWidget* parent = nullptr, Clock* secreto = nullptr);

    QString texto() const { return texto_; }
    QToolButton* botonDeCopiar() const { return copiar_; }

private:
    QString texto_;
    QToolButton* copiar_;
};
