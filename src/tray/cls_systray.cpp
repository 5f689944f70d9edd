/*
 * Drives the agent's notification-area icon, either through a real QSystemTrayIcon or, when none
 * can be made, through log lines sent to registro_ or qInfo. Init builds the real icon only when
 * none exists, usarBandeja_ is set, a QApplication exists and a tray is available. Every later
 * call checks icono_ to choose between the real icon and the log line, and checks agregado_ to
 * decide whether anything should show at all. The tip is kept twice: tipBase_ as given and
 * tooltip_ as the note plus base, cut to size, so setNota can rebuild the shown tip from the last
 * base. Tray activations and balloon ends all pass through MouseMove, which turns callback codes
 * into signals; the one-shot finGlobo_ timer feeds the balloon time-out the same way.
 */
#include "tray/cls_systray.h"

#include <QApplication>
#include <QBitmap>
#include <QColor>
#include <QDebug>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// Keeps at most largo UTF-16 units, as QString::size counts them; e.g. a 130-unit tip with largo
// 127 loses its last 3.
QString cortar(const QString& s, int largo) { return s.size() > largo ? s.left(largo) : s; }

}  // namespace

clsSystray::clsSystray(bool usarBandeja, Registro registro, QObject* parent)
    : QObject(parent), usarBandeja_(usarBandeja), registro_(std::move(registro)) {
  finGlobo_.setSingleShot(true);
  connect(&finGlobo_, &QTimer::timeout, this, [this] { MouseMove(0, kBalloonTimeOut, nullptr); });
}

// Hides the real icon before icono_ is freed; does nothing when the icon was never added or was
// already removed.
clsSystray::~clsSystray() { delIcon(); }

void clsSystray::registrar(const QString& linea) const {
  // An injected callback takes the line when one was given; otherwise it goes to qInfo without
  // quoting.
  if (registro_)
    registro_(linea);
  else
    qInfo().noquote() << linea;
}

bool clsSystray::Init(QWidget* /*pfrm*/, const QString& pstrTooltip) {
  // QSystemTrayIcon needs a QApplication; without a tray host the stand-in logs instead.
  if (usarBandeja_ && !icono_ && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    // Only built when none exists, so a second Init reuses the icon made before together with its
    // connections.
    icono_ = std::make_unique<QSystemTrayIcon>();
    connect(icono_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      switch (r) {
        case QSystemTrayIcon::Trigger: MouseMove(0, kLeftClick, nullptr); break;
        case QSystemTrayIcon::Context: MouseMove(0, kRightClick, nullptr); break;
        case QSystemTrayIcon::DoubleClick: MouseMove(0, kDoubleClick, nullptr); break;
        default: break;
      }
    });
    connect(icono_.get(), &QSystemTrayIcon::messageClicked, this, [this] { MouseMove(0, kBalloonClicked, nullptr); });
    // Attaches a menu given before Init; setMenu can only reach an icon that already exists.
    if (menu_) icono_->setContextMenu(menu_);
  }
  // Adding resets the state and picture, so a re-added icon shows no old state until SetIcon is
  // called.
  agregado_ = true;
  estado_ = EstadoIcono::Ninguno;
  imagen_ = QIcon();
  if (icono_) {
    // The tray refuses to show an icon without a picture; a blank one stands in until SetIcon.
    QPixmap vacio(16, 16);
    vacio.fill(Qt::transparent);
    icono_->setIcon(QIcon(vacio));
    icono_->show();
  } else {
    registrar(QStringLiteral("[icono] agregado"));
  }
  // Runs after agregado_ is set, because setTooltipText only stores the tip while the icon is not
  // added.
  setTooltipText(pstrTooltip);
  return false;
}

// E.g. note "Apartados 2" and base "Conectado" give "Apartados 2 - Conectado"; the cut applies to
// the joined text, so the base loses its end first.
QString clsSystray::conNota(const QString& base) const {
  // The note first: a long tip is cut at the end.
  return cortar(nota_.isEmpty() ? base : nota_ + QStringLiteral(" - ") + base, kLargoTooltip);
}

void clsSystray::setNota(const QString& nota) {
  // An unchanged note skips the rebuild and the log line it would write.
  if (nota == nota_) return;
  nota_ = nota;
  // Re-applying the stored base makes the new note appear on the current tip.
  setTooltipText(tipBase_);
}

void clsSystray::setTooltipText(const QString& texto) {
  tipBase_ = texto;
  tooltip_ = conNota(texto);
  // Before Init or after delIcon the tip is only stored, not shown or logged.
  if (!agregado_) return;
  if (icono_)
    icono_->setToolTip(tooltip_);
  else
    registrar(QStringLiteral("[icono] tip: ") + tooltip_);
}

void clsSystray::SetIcon(const QIcon& image, const QString& tip) {
  imagen_ = image;
  tipBase_ = tip;
  tooltip_ = conNota(tip);
  if (!agregado_) return;
  if (icono_) {
    icono_->setIcon(imagen_);
    icono_->setToolTip(tooltip_);
  } else {
    registrar(QStringLiteral("[icono] %1: %2").arg(nombreEstado(estado_), tooltip_));
  }
}

void clsSystray::SetIcon(EstadoIcono estado, const QString& tip) {
  // Set before the picture overload runs, so its log line names the new state.
  estado_ = estado;
  SetIcon(iconoEstado(estado), tip);
}

void clsSystray::ShowBalloonTip(const QString& pstrMessage, int32_t penIcon, const QString& pstrTitle,
                                int32_t plngTimeout) {
  // One balloon at a time: the new one replaces the old, and so does its time-out.
  globo_ = {cortar(pstrMessage, kLargoGlobo), static_cast<int>(penIcon), cortar(pstrTitle, kLargoTituloGlobo),
            static_cast<int>(plngTimeout)};
  // The balloon is recorded even when the icon is not added, but it is then neither shown nor
  // timed.
  if (!agregado_) return;
  globoVisible_ = true;
  // A time-out of zero or less stops any pending timer; the balloon then stays marked visible
  // until a tray callback or OcultarGlobo ends it.
  if (plngTimeout > 0)
    finGlobo_.start(plngTimeout);
  else
    finGlobo_.stop();
  if (icono_) {
    // Values 0 to 3 fall on NoIcon, Information, Warning and Critical in that order; anything else
    // shows no icon.
    const auto tipo = penIcon >= 0 && penIcon <= 3 ? static_cast<QSystemTrayIcon::MessageIcon>(penIcon)
                                                   : QSystemTrayIcon::NoIcon;
    icono_->showMessage(globo_.titulo, globo_.mensaje, tipo, plngTimeout);
  } else {
    registrar(QStringLiteral("[globo] %1: %2").arg(globo_.titulo, globo_.mensaje));
  }
}

void clsSystray::OcultarGlobo() {
  if (!globoVisible_) return;
  // Stops the timer first, so no kBalloonTimeOut signal follows a withdrawn balloon.
  globoTerminado();
  // An empty message takes the shown one down.
  if (icono_)
    icono_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
  else
    registrar(QStringLiteral("[globo] retirado: ") + globo_.titulo);
}

void clsSystray::globoTerminado() {
  globoVisible_ = false;
  finGlobo_.stop();
}

// Only X is read. Each balloon code clears the visible flag and stops the timer before emitting;
// codes not listed do nothing.
void clsSystray::MouseMove(int16_t /*Button*/, int32_t X, QWidget* /*pfrm*/) {
  switch (X) {
    case kLeftClick: emit LeftClick(); break;
    case kRightClick: emit RightClick(); break;
    case kDoubleClick: emit DoubleClick(); break;
    case kBalloonHide:
      globoTerminado();
      emit BalloonHide();
      break;
    case kBalloonTimeOut:
      globoTerminado();
      emit BalloonTimeOut();
      break;
    case kBalloonClicked:
      globoTerminado();
      emit BalloonClicked();
      break;
    default: break;
  }
}

void clsSystray::delIcon() {
  // The guard keeps the destructor from logging or hiding a second time after an explicit delIcon.
  if (!agregado_) return;
  agregado_ = false;
  globoTerminado();
  if (icono_) {
    icono_->hide();
    // The real icon is destroyed, so a later Init builds a new one and connects it again.
    icono_.reset();
  } else {
    registrar(QStringLiteral("[icono] retirado"));
  }
}

QIcon clsSystray::DrawIcon(QWidget* ppic, std::optional<QColor> plngTransparentColor) {
  // Returns an empty icon and changes nothing when ppic is null or no QGuiApplication exists.
  if (!ppic || !hayGraficos()) return {};
  QPixmap imagen = ppic->grab();
  if (plngTransparentColor && plngTransparentColor->isValid()) {
    // The mask is taken at icon size, as the tray's 32 x 32 icons.
    imagen = imagen.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QBitmap mascara = imagen.createMaskFromColor(*plngTransparentColor, Qt::MaskInColor);
    imagen.setMask(mascara);
  }
  const QIcon icono(imagen);
  // A drawn picture belongs to no state, so the state is reset before it is shown with the current
  // base tip.
  estado_ = EstadoIcono::Ninguno;
  SetIcon(icono, tipBase_);
  return icono;
}

void clsSystray::setMenu(QMenu* menu) {
  menu_ = menu;
  // With no real icon yet the menu is only stored; Init attaches it later.
  if (icono_) icono_->setContextMenu(menu_);
}
