#pragma once

#include <QFrame>
#include <QString>

#include <vector>

class QLabel;
struct HcAlergia;

// The three states of the allergy strip, by colour.
enum class TonoDeAlergias { rojo, verde, ambar };

struct AspectoDeAlergias {
    TonoDeAlergias tono;
    QString texto;
};

// Red "ALERGIAS: " with each substance (" (GRAVE)" after a severe one) joined by " · " when
// there are any; green "Sin alergias conocidas" when none and `estado` is "sin_conocidas";
// amber "Alergias: no se ha preguntado" otherwise. The caller passes only the active ones.
AspectoDeAlergias aspectoDeAlergias(const std::vector<HcAlergia>& alergias, const QString& estado);

// The coloured strip that states a patient's allergies at the top of the file and of the
// consultation editor, so that nobody writes or prescribes without seeing them. No state, no
// server calls. Keys: "franja-alergias", its text "franja-alergias-texto"; its `rol` is
// "clinico-rojo", "clinico-verde" or "clinico-ambar".
class FranjaDeAlergias : public QFrame {
    Q_OBJECT
public:
    FranjaDeAlergias(const std::vector<HcAlergia>& alergias, const QString& estado,
                     QWidget* parent = nullptr);

    // Shows these in place of what it showed.
    void poner(const std::vector<HcAlergia>& alergias, const QString& estado);

    TonoDeAlergias tono() const { return tono_; }
    QString texto() const;

private:
    QLabel* icono_;
    QLabel* texto_;
    TonoDeAlergias tono_ = TonoDeAlergias::ambar;
};
