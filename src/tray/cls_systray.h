// clsSystray: the agent's icon in the notification area. It adds and removes the icon,
// changes its picture and tooltip, shows balloons (one at a time, a new one replaces the
// old) and turns the tray's callbacks into the events LeftClick ... BalloonClicked.
//
// With a tray host it drives a QSystemTrayIcon. Without one (headless runs, servers, CI, or
// no QApplication) it keeps the same record and writes each change as a log line instead, so
// the agent behaves the same and what it would show stays visible.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tray/iconos_estado.h"

class QColor;
class QMenu;
class QSystemTrayIcon;
class QWidget;

struct GloboBandeja {
  QString mensaje;
  int icono = 0;  // 0 none, 1 information, 2 warning, 3 error
  QString titulo;
  int tiempoMs = 0;
};

class clsSystray : public QObject {
  Q_OBJECT

 public:
  // Field sizes of the tray record, without the closing zero.
  static constexpr int kLargoTooltip = 127;
  static constexpr int kLargoGlobo = 255;
  static constexpr int kLargoTituloGlobo = 63;

  // Callback codes that MouseMove receives in X.
  static constexpr int32_t kLeftClick = 514;
  static constexpr int32_t kDoubleClick = 515;
  static constexpr int32_t kRightClick = 517;
  static constexpr int32_t kBalloonHide = 1027;
  static constexpr int32_t kBalloonTimeOut = 1028;
  static constexpr int32_t kBalloonClicked = 1029;

  using Registro = std::function<void(const QString& linea)>;

  // usarBandeja: show a real icon when a tray host exists. registro receives the log lines
  // of the stand-in (qInfo when empty).
  explicit clsSystray(bool usarBandeja = true, Registro registro = {}, QObject* parent = nullptr);
  ~clsSystray() override;

  // Adds the icon for the window pfrm (may be null) with the tooltip. Always returns false.
  bool Init(QWidget* pfrm, const QString& pstrTooltip);
  void SetIcon(const QIcon& image, const QString& tip);
  void SetIcon(EstadoIcono estado, const QString& tip);
  void ShowBalloonTip(const QString& pstrMessage, int32_t penIcon = 0, const QString& pstrTitle = QString(),
                      int32_t plngTimeout = 10000);
  // Withdraws the balloon on show, if any (a condition it told of is over).
  void OcultarGlobo();
  QString TooltipText() const { return tooltip_; }
  void setTooltipText(const QString& texto);
  // A note shown before every tip until changed (the records set aside, say); empty: none.
  void setNota(const QString& nota);
  // Feeds one tray callback; X carries the callback code.
  void MouseMove(int16_t Button, int32_t X, QWidget* pfrm);
  void delIcon();
  // Makes an icon of ppic's drawing and shows it; pixels of the transparent colour become
  // see-through. Returns the icon shown.
  QIcon DrawIcon(QWidget* ppic, std::optional<QColor> plngTransparentColor = std::nullopt);

  // The menu of the real icon (not owned). Ignored by the stand-in.
  void setMenu(QMenu* menu);

  // What the icon shows now.
  bool bandejaReal() const { return icono_ != nullptr; }
  bool agregado() const { return agregado_; }
  EstadoIcono estado() const { return estado_; }
  const QIcon& imagen() const { return imagen_; }
  const GloboBandeja& globo() const { return globo_; }
  bool globoVisible() const { return globoVisible_; }

 signals:
  void LeftClick();
  void RightClick();
  void DoubleClick();
  void BalloonHide();
  void BalloonTimeOut();
  void BalloonClicked();

 private:
  void registrar(const QString& linea) const;
  // The tip to show: the note, then base.
  QString conNota(const QString& base) const;
  void globoTerminado();

  bool usarBandeja_;
  Registro registro_;
  std::unique_ptr<QSystemTrayIcon> icono_;
  QMenu* menu_ = nullptr;
  bool agregado_ = false;
  QString tooltip_;
  QString tipBase_;  // the tip as given, without the note
  QString nota_;
  EstadoIcono estado_ = EstadoIcono::Ninguno;
  QIcon imagen_;
  GloboBandeja globo_;
  bool globoVisible_ = false;
  QTimer finGlobo_;
};
