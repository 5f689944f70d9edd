// frmSincronizador: the main window of the windowed agent. It shows the console (txtConsole),
// the server and database data (lblDatos), the socket state (lblState), the four state
// pictures and the pause button (Command1); it owns the tray icon SysTray with its menu, the
// notices of the window and the running agent (Sincronizador), whose timer and socket are
// timerOps() and wskConection(). In support mode it stays visible; otherwise only the tray
// icon shows. Closing it hides it while a tray icon exists, and unloads the agent otherwise.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/frm_registros_fallidos.h"
#include "app/sincronizador.h"
#include "orders/frm_gestos_pedidos.h"
#include "tray/cls_systray.h"

class Avisos;
class Reloj;
class AvisosVentana;
class Bitacora;

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTcpSocket;
class QTimer;

class frmSincronizador : public QWidget {
  Q_OBJECT

 public:
  // avisos: the notices to use instead of the window's own (tests); null for the window's.
  frmSincronizador(const ConfiguracionAgente& configuracion, Reloj& reloj, Avisos* avisos = nullptr,
                   QWidget* parent = nullptr);
  ~frmSincronizador() override;

  // Load: the start-up sequence.
  void cargar();
  // The log that keeps the console's entries (not owned; must outlive the window).
  void setBitacora(Bitacora* bitacora, bool detallado);
  // Unload: removes the tray icon and stops the agent; emits descargado.
  void descargar();

  // Opens (or brings forward) the pending delivery orders window.
  void abrirPedidosPendientes();
  // Opens (or brings forward) the list of failing records.
  void abrirRegistrosFallidos();
  void mostrarConsola();

  Sincronizador& agente() { return *agente_; }
  clsSystray& SysTray() { return SysTray_; }
  QTimer& timerOps() { return agente_->timerOps; }
  QTcpSocket& wskConection() { return agente_->wskConection; }
  Avisos& avisos() { return *avisos_; }
  frmGestosPedidos* pedidosPendientes() const { return pedidos_.data(); }
  frmRegistrosFallidos* registrosFallidos() const { return fallidos_.data(); }
  QMenu* menuBandeja() const { return menu_.get(); }

  // Controls, by their names.
  QPlainTextEdit* txtConsole = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* cmdFallidos = nullptr;  // opens the failing records, with their count
  QLabel* lblDatos = nullptr;
  QLabel* lblState = nullptr;
  QLabel* pctOK = nullptr;
  QLabel* pctError = nullptr;
  QLabel* pctConected = nullptr;
  QLabel* pctDisconected = nullptr;

 signals:
  void descargado();

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  void construirControles();
  void construirMenu();
  void pausaCambiada(bool pausado);
  void mostrarFallidos(int reintentando, int apartados);
  void habilitarAcciones();
  void SysTray_BalloonClicked();

  clsSystray SysTray_;
  std::unique_ptr<AvisosVentana> avisosVentana_;
  Avisos* avisos_;
  std::unique_ptr<QMenu> menu_;
  QAction* accionPausa_ = nullptr;
  QAction* accionPedidos_ = nullptr;
  std::unique_ptr<Sincronizador> agente_;
  QPointer<frmGestosPedidos> pedidos_;
  QPointer<frmRegistrosFallidos> fallidos_;
  bool descargado_ = false;
};
