/*
 * Builds the main window, its tray menu and the agent it runs, and ties the agent's signals to the
 * controls. The constructor's order matters: the controls come first because the window's notices
 * write to txtConsole, the notices next because the agent is built on them, and the menu last
 * because its pause entry points at the agent. The actions that need an open database stay
 * disabled until cargar or the agent's arrancado signal finds the agent started. descargar runs
 * its work once, whether reached from Salir, closing, the destructor or the agent's end.
 */
#include "app/frm_sincronizador.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/avisos_ventana.h"
#include "orders/frm_gestos_pedidos.h"

namespace {

// pausaCambiada switches the pause button and the menu entry between these two texts.
const QString kPausar = QStringLiteral("Pausar Reloj");
const QString kReanudar = QStringLiteral("Reanudar Reloj");

// A fixed 36-pixel label holding a 32-pixel picture of the state, with the state's name as its
// tip.
QLabel* imagenEstado(EstadoIcono estado, const QString& nombre, QWidget* padre) {
  auto* l = new QLabel(padre);
  l->setObjectName(nombre);
  l->setPixmap(pixmapEstado(estado, 32));
  l->setToolTip(nombreEstado(estado));
  l->setFixedSize(36, 36);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

frmSincronizador::frmSincronizador(const ConfiguracionAgente& configuracion, Reloj& reloj, Avisos* avisos,
                                   QWidget* parent)
    : QWidget(parent), SysTray_(true) {
  construirControles();
  avisosVentana_ = std::make_unique<AvisosVentana>(*txtConsole, SysTray_, this);
  // Notices given by the caller replace the window's own, but the window's are still built and
  // kept.
  avisos_ = avisos ? avisos : avisosVentana_.get();
  // The agent is built on the notices, the clock and the tray; agente_ is declared after SysTray_
  // and avisosVentana_, so it is destroyed before them.
  agente_ = std::make_unique<Sincronizador>(configuracion, *avisos_, reloj, SysTray_);
  construirMenu();

  connect(agente_.get(), &Sincronizador::consolaVaciada, txtConsole, &QPlainTextEdit::clear);
  connect(agente_.get(), &Sincronizador::datosCambiados, lblDatos, [this](const QString& d) {
    // The label keeps LF only; each CR LF ends one line.
    QString texto = d;
    // trimmed drops the line break left by the last CR LF.
    lblDatos->setText(texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed());
  });
  connect(agente_.get(), &Sincronizador::estadoSocketCambiado, lblState,
          [this](int estado) { lblState->setText(QString::number(estado)); });
  // The agent, not the window, decides whether the window shows.
  connect(agente_.get(), &Sincronizador::ventanaVisible, this, [this](bool visible) { setVisible(visible); });
  connect(agente_.get(), &Sincronizador::pausaCambiada, this, &frmSincronizador::pausaCambiada);
  connect(agente_.get(), &Sincronizador::arrancado, this, &frmSincronizador::habilitarAcciones);
  // Both this button and the menu's pause entry go to the agent's Command1_Click; the agent
  // answers through pausaCambiada, which relabels both.
  connect(Command1, &QPushButton::clicked, agente_.get(), &Sincronizador::Command1_Click);
  connect(cmdFallidos, &QPushButton::clicked, this, &frmSincronizador::abrirRegistrosFallidos);
  connect(agente_.get(), &Sincronizador::fallidosContados, this, &frmSincronizador::mostrarFallidos);
  connect(&SysTray_, &clsSystray::BalloonClicked, this, &frmSincronizador::SysTray_BalloonClicked);
  connect(&SysTray_, &clsSystray::DoubleClick, this, &frmSincronizador::mostrarConsola);
}

frmSincronizador::~frmSincronizador() {
  // The child windows have no parent, so the window deletes them itself; a QPointer is null once
  // WA_DeleteOnClose has deleted its window, and deleting null does nothing.
  delete pedidos_.data();
  delete fallidos_.data();
  // Does nothing if Salir or closing already unloaded the agent.
  descargar();
}

void frmSincronizador::construirControles() {
  setObjectName(QStringLiteral("frmSincronizador"));
  setWindowTitle(QStringLiteral("Sincronizador Tamsel"));
  setWindowIcon(iconoEstado(EstadoIcono::Sincronizado));
  resize(720, 520);

  lblDatos = new QLabel(this);
  lblDatos->setObjectName(QStringLiteral("lblDatos"));
  lblDatos->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblDatos->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Shows 0 until the agent reports a socket state.
  lblState = new QLabel(QStringLiteral("0"), this);
  lblState->setObjectName(QStringLiteral("lblState"));
  lblState->setToolTip(QStringLiteral("Estado del socket"));
  Command1 = new QPushButton(kPausar, this);
  Command1->setObjectName(QStringLiteral("Command1"));
  cmdFallidos = new QPushButton(this);
  cmdFallidos->setObjectName(QStringLiteral("cmdFallidos"));
  // Disabled until habilitarAcciones finds the agent started; mostrarFallidos gives it its text
  // with zero counts meanwhile.
  cmdFallidos->setEnabled(false);
  mostrarFallidos(0, 0);
  pctDisconected = imagenEstado(EstadoIcono::Desconectado, QStringLiteral("pctDisconected"), this);
  pctConected = imagenEstado(EstadoIcono::Conectado, QStringLiteral("pctConected"), this);
  pctOK = imagenEstado(EstadoIcono::Sincronizado, QStringLiteral("pctOK"), this);
  pctError = imagenEstado(EstadoIcono::Error, QStringLiteral("pctError"), this);

  txtConsole = new QPlainTextEdit(this);
  txtConsole->setObjectName(QStringLiteral("txtConsole"));
  txtConsole->setReadOnly(true);
  txtConsole->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  txtConsole->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  auto* estado = new QHBoxLayout;
  estado->addWidget(new QLabel(QStringLiteral("Estado del socket:"), this));
  estado->addWidget(lblState);
  estado->addStretch();
  for (QLabel* p : {pctDisconected, pctConected, pctOK, pctError}) estado->addWidget(p);

  auto* arriba = new QGridLayout;
  arriba->addWidget(lblDatos, 0, 0, 2, 1);
  arriba->addWidget(Command1, 0, 1, Qt::AlignTop | Qt::AlignRight);
  arriba->addWidget(cmdFallidos, 1, 1, Qt::AlignTop | Qt::AlignRight);
  arriba->setColumnStretch(0, 1);

  auto* principal = new QVBoxLayout(this);
  principal->addLayout(arriba);
  principal->addLayout(estado);
  principal->addWidget(txtConsole, 1);
}

void frmSincronizador::construirMenu() {
  // The menu has no parent; the window owns it through menu_ and keeps it alive while the tray
  // uses it.
  menu_ = std::make_unique<QMenu>();
  menu_->addAction(QStringLiteral("Mostrar consola"), this, &frmSincronizador::mostrarConsola);
  accionPedidos_ =
      menu_->addAction(QStringLiteral("Pedidos pendientes"), this, &frmSincronizador::abrirPedidosPendientes);
  accionPedidos_->setEnabled(false);
  // Connected to agente_, so construirMenu must run after the agent exists.
  accionPausa_ = menu_->addAction(kPausar, agente_.get(), &Sincronizador::Command1_Click);
  accionPausa_->setEnabled(false);
  menu_->addAction(QStringLiteral("Registros fallidos"), this, &frmSincronizador::abrirRegistrosFallidos);
  menu_->addSeparator();
  // descargar emits descargado, on which main ends the event loop.
  menu_->addAction(QStringLiteral("Salir"), this, &frmSincronizador::descargar);
  SysTray_.setMenu(menu_.get());
}

void frmSincronizador::cargar() {
  agente_->cargar(this);
  // A failed start leaves the actions off; the agent's arrancado signal runs habilitarAcciones
  // again later.
  habilitarAcciones();
}

void frmSincronizador::habilitarAcciones() {
  // The orders window and the pause entry need the open database and the loaded values.
  accionPedidos_->setEnabled(agente_->iniciado());
  accionPausa_->setEnabled(agente_->iniciado());
  Command1->setEnabled(agente_->iniciado());
  cmdFallidos->setEnabled(agente_->iniciado());
}

void frmSincronizador::setBitacora(Bitacora* bitacora, bool detallado) {
  avisosVentana_->setBitacora(bitacora, detallado);
  agente_->setBitacora(bitacora);
}

void frmSincronizador::descargar() {
  // Guards against a second unload, such as closing after Salir, or the destructor after either.
  if (descargado_) return;
  descargado_ = true;
  agente_->descargar();
  hide();
  emit descargado();
}

void frmSincronizador::pausaCambiada(bool pausado) {
  Command1->setText(pausado ? kReanudar : kPausar);
  accionPausa_->setText(pausado ? kReanudar : kPausar);
}

void frmSincronizador::mostrarConsola() {
  show();
  raise();
  activateWindow();
}

void frmSincronizador::abrirPedidosPendientes() {
  // Nothing opens before the agent has started and has a database.
  if (!agente_->iniciado() || !agente_->dao()) return;
  if (!pedidos_) {
    // Built without a parent, as its own window; with WA_DeleteOnClose, closing deletes it and
    // pedidos_ turns null, so the next call builds a new one, while an open one is only reloaded.
    pedidos_ = new frmGestosPedidos(*agente_->dao(), agente_->valores(), agente_->reloj(), *avisos_);
    pedidos_->setAttribute(Qt::WA_DeleteOnClose);
  } else {
    pedidos_->cargarPedidosPendientes();
  }
  pedidos_->show();
  pedidos_->raise();
  pedidos_->activateWindow();
}

void frmSincronizador::abrirRegistrosFallidos() {
  if (!agente_->iniciado() || !agente_->dao()) return;
  if (!fallidos_) {
    fallidos_ = new frmRegistrosFallidos(*agente_->dao());
    fallidos_->setAttribute(Qt::WA_DeleteOnClose);
    // estadoCambiado makes the agent recount, and the new counts come back through
    // fallidosContados to the button's text.
    connect(fallidos_.data(), &frmRegistrosFallidos::estadoCambiado, agente_.get(), &Sincronizador::contarFallidos);
  } else {
    fallidos_->cargarLista();
  }
  fallidos_->show();
  fallidos_->raise();
  fallidos_->activateWindow();
}

void frmSincronizador::mostrarFallidos(int reintentando, int apartados) {
  cmdFallidos->setText(QStringLiteral("Registros fallidos: %1 en reintento, %2 apartados").arg(reintentando).arg(apartados));
}

void frmSincronizador::SysTray_BalloonClicked() {
  // Only the balloon titled "Domicilios Nuevos" opens the orders window; other balloons are
  // ignored.
  if (SysTray_.globo().titulo == QLatin1String("Domicilios Nuevos")) abrirPedidosPendientes();
}

void frmSincronizador::closeEvent(QCloseEvent* evento) {
  // With a tray icon the agent keeps running there; without one, closing ends it.
  if (SysTray_.bandejaReal() && !descargado_) {
    hide();
    evento->ignore();
    return;
  }
  descargar();
  evento->accept();
}
