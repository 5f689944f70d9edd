/*
 * Applies order records (lines, bill prints and follow-ups), remote credit payments, and
 * positional copies into the sales and message tables, once registrarEn has hooked them into
 * AplicadorComunicaciones. A current customer (datosCliente_, idCliente_, registroCliente_)
 * carries from record to record: a line bringing name, address and phone sets it, and a line
 * without them uses it. The customer is loaded from EstadoSincronizador at the start of each pass
 * and saved after any record that changed it, so it carries over to the next pass. Records of a
 * phone that still has earlier records pending after a failure throw, so they are retried after
 * those.
 */
#include "apply/manejador_pedidos.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cstdint>

#include "apply/aplicador_comunicaciones.h"
#include "apply/campos_registro.h"
#include "apply/operaciones_terceros.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "core/funciones.h"
#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "db/recordset.h"
#include "json/json.h"
#include "orders/cargador_entidades.h"
#include "orders/comandas.h"
#include "orders/cuentas_mesa.h"
#include "orders/registro_credito.h"
#include "queue/estado_sincronizador.h"
#include "queue/registro_cambio.h"
#include "queue/registros_fallidos.h"
#include "queue/tablas_registro.h"

namespace {

// Highest Campo index read: it caps the side-dish list and the positional copies.
constexpr int kUltimoCampo = 40;
const QString kClienteDomicilios = QStringLiteral("Cliente Domicilios");

Variant campo(const db::Recordset& r, int n) { return r.value(QStringLiteral("Campo%1").arg(n)); }

QString textoCampo(const db::Recordset& r, const QString& nombre) { return campos::texto(r, nombre); }
QString textoCampo(const db::Recordset& r, int n) { return campos::texto(campo(r, n)); }
bool vacio(const Variant& v) { return campos::esVacio(v); }

// Key under which the current customer is kept in EstadoSincronizador between passes.
const QString kClaveCliente = QStringLiteral("Pedidos: cliente actual");

// Only the value is escaped; member names are fixed texts.
QString miembroJSON(const QString& nombre, const QString& valor) {
  return QLatin1Char('"') + nombre + QStringLiteral("\":\"") + escaparTextoJSON(valor) + QLatin1Char('"');
}

// A customer as one line of JSON ("{}" for none), with the record that set it and its party.
QString textoCliente(const std::optional<EntTercero>& c, int32_t registro = 0, int32_t idTercero = 0) {
  QStringList m;
  if (c) {
    m << miembroJSON(QStringLiteral("Nombre"), c->Nombre) << miembroJSON(QStringLiteral("Direccion"), c->Direccion)
      << miembroJSON(QStringLiteral("Telefono1"), c->Telefono1) << miembroJSON(QStringLiteral("IdDocumento"), c->IdDocumento)
      << miembroJSON(QStringLiteral("Mail"), c->Mail);
  }
  // Record and party ids are stored as JSON texts and left out when zero. Example: no customer and
  // zero ids give "{}".
  if (registro != 0) m << miembroJSON(QStringLiteral("Registro"), QString::number(registro));
  if (idTercero != 0) m << miembroJSON(QStringLiteral("IdTercero"), QString::number(idTercero));
  return QLatin1Char('{') + m.join(QLatin1Char(',')) + QLatin1Char('}');
}

std::optional<EntTercero> clienteDeTexto(const QString& texto, int32_t* registro = nullptr, int32_t* idTercero = nullptr) {
  if (texto.isEmpty()) return std::nullopt;
  const JsonValor v = leerJSON(texto);
  // On a parse error or a non-object value the out-ids are left as the caller set them.
  if (!getErroresJSON().isEmpty() || !v.esObjeto()) return std::nullopt;
  auto miembro = [&v](const char* nombre) {
    const JsonValor* m = v.miembro(QString::fromLatin1(nombre));
    return m && m->esTexto() ? m->aTexto() : QString();
  };
  // The ids are read before the name test, so they are returned even when no customer is.
  if (registro) *registro = miembro("Registro").toInt();
  if (idTercero) *idTercero = miembro("IdTercero").toInt();
  EntTercero c;
  c.Nombre = miembro("Nombre");
  if (c.Nombre.isEmpty()) return std::nullopt;
  c.Direccion = miembro("Direccion");
  c.Telefono1 = miembro("Telefono1");
  c.IdDocumento = miembro("IdDocumento");
  c.Mail = miembro("Mail");
  return c;
}

// Exact comparison of all five stored fields; the party id is not part of it.
bool mismoCliente(const EntTercero& a, const EntTercero& b) {
  return a.Nombre == b.Nombre && a.Direccion == b.Direccion && a.Telefono1 == b.Telefono1 &&
         a.IdDocumento == b.IdDocumento && a.Mail == b.Mail;
}

}  // namespace

ManejadorPedidos::ManejadorPedidos(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj, Avisos& avisos,
                                   CargadorEntidades& cargador, OperacionesTerceros& terceros, CuentasMesa& cuentas,
                                   RegistroCredito& credito)
    : dao_(dao),
      valores_(valores),
      reloj_(reloj),
      avisos_(avisos),
      cargador_(cargador),
      terceros_(terceros),
      cuentas_(cuentas),
      credito_(credito),
      estado_(std::make_unique<EstadoSincronizador>(dao)) {}

ManejadorPedidos::~ManejadorPedidos() = default;

// Each registration replaces any earlier handler for its code. Sales and messages open their local
// table through d() before copying.
void ManejadorPedidos::registrarEn(AplicadorComunicaciones& aplicador) {
  using Abrir = AplicadorComunicaciones::AbrirDestino;
  aplicador.registrarManejador(tablaRegistro::kPedidos, [this](const db::Recordset& r, const Abrir&) { aplicarComanda(r); });
  aplicador.registrarManejador(tablaRegistro::kCreditos, [this](const db::Recordset& r, const Abrir&) { aplicarCredito(r); });
  aplicador.registrarManejador(tablaRegistro::kVentas, [this](const db::Recordset& r, const Abrir& d) { aplicarVenta(r, d()); });
  aplicador.registrarManejador(tablaRegistro::kMensajes, [this](const db::Recordset& r, const Abrir& d) { aplicarMensaje(r, d()); });
  aplicador.alIniciarPasada([this] { iniciarPasada(); });
  aplicador.alTerminarRegistro([this] { guardarCliente(); });
  aplicador_ = &aplicador;
}

// Missing or unreadable state leaves no customer and both ids at zero.
void ManejadorPedidos::iniciarPasada() {
  registroCliente_ = 0;
  idCliente_ = 0;
  datosCliente_ = clienteDeTexto(estado_->leer(kClaveCliente), &registroCliente_, &idCliente_);
  clienteCambiado_ = false;
}

// Runs after each record inside its batch, so a customer set by a line that then failed is still
// saved.
void ManejadorPedidos::guardarCliente() {
  if (!clienteCambiado_) return;
  estado_->guardar(kClaveCliente, textoCliente(datosCliente_, registroCliente_, idCliente_));
  clienteCambiado_ = false;
}

void ManejadorPedidos::consola(const QString& linea) { avisos_.escribirConsola(linea); }

QString ManejadorPedidos::horaActual() const { return reloj_.ahora().toString(QLatin1String(vb::kFormatoHora)); }

void ManejadorPedidos::aplicarComanda(const db::Recordset& registro) {
  const QString funcion = textoCampo(registro, QStringLiteral("Funcion"));
  if (funcion == QLatin1String(registroCambio::kFuncionBaja)) {
    marcarLinea(registro);
    return;
  }
  if (funcion != QLatin1String(registroCambio::kFuncionAlta)) return;
  // Campo2 chooses the kind of order record; any type not listed is an order line.
  const QString tipo = textoCampo(registro, 2);
  if (tipo == QLatin1String("Impresion Cuenta"))
    imprimirCuenta(registro);
  else if (tipo == QLatin1String("Valor Domicilio") || tipo == QLatin1String("Vendedor") ||
           tipo == QLatin1String("Detalle domicilio"))
    seguimiento(registro, tipo);
  else
    lineaPedido(registro);
}

void ManejadorPedidos::marcarLinea(const db::Recordset& registro) {
  // Optional spaces and sign around at most ten digits; ten digits can exceed the int32 range,
  // hence the range test. Example: " 12 " gives 12; "9999999999" matches but is dropped with a
  // console line.
  static const QRegularExpression entero(QStringLiteral("^ *[+-]?[0-9]{1,10} *$"));
  const QString id = textoCampo(registro, 1);
  bool ok = entero.match(id).hasMatch();
  const qlonglong n = ok ? id.trimmed().toLongLong(&ok) : 0;
  if (!ok || n < INT32_MIN || n > INT32_MAX) {
    consola(QStringLiteral("Comandas: se descarta la anulación de línea con id \"%1\": no es un número entero").arg(id));
    return;
  }
  // Marking the line 'E' is how a cancellation is applied.
  dao_.comandoDatos(QStringLiteral("UPDATE COMANDAS SET IMPRM = 'E' WHERE idComanda = ?"),
                    {Variant(static_cast<int32_t>(n))});
}

// Returns 0 after a console line when no party has the phone; otherwise the party's delivery
// table.
int16_t ManejadorPedidos::mesaPorTelefono(const QString& telefono, const QString& queSeDescarta) {
  const EntTercero cliente = terceros_.getTerceroPorTelefono(telefono);
  if (cliente.IdTercero == 0) {
    consola(QStringLiteral("Comandas: se descarta %1: ningún cliente tiene el teléfono \"%2\"").arg(queSeDescarta, telefono));
    return 0;
  }
  return cuentas_.getMesaDomicilio(cliente.IdTercero);
}

void ManejadorPedidos::esperarAlPedido(const QString& telefono) {
  AplicadorComunicaciones::ContextoRegistro& actual = aplicador_->registroActual();
  // Setting referencia first means that, if this record fails, it is saved under the phone and
  // later records of the same phone wait for it.
  actual.referencia = telefono;
  const int n = aplicador_->fallidos().pendientesConReferencia(telefono, actual.id);
  // pendientesConReferencia gets the phone and the current record's id; a non-zero count throws,
  // so this record fails and is retried after those.
  if (n > 0)
    errores::lanzar(errores::kElementoNoEncontrado,
                    QStringLiteral("espera %1 registro(s) anteriores del pedido del teléfono \"%2\" que aún no se aplican")
                        .arg(n)
                        .arg(telefono));
}

void ManejadorPedidos::imprimirCuenta(const db::Recordset& registro) {
  esperarAlPedido(textoCampo(registro, 1));
  // Registered before the table lookup, so the balloon also appears when the print is dropped for
  // an unknown phone, as long as the record commits.
  aplicador_->despuesDeConfirmar([this] {
    avisos_.mostrarGlobo(QStringLiteral("Tienes Domicilios Pendientes"), 1, QStringLiteral("Domicilios Nuevos"), 30000);
  });
  const int16_t mesa = mesaPorTelefono(textoCampo(registro, 1), QStringLiteral("la impresión de cuenta"));
  if (mesa == 0) return;
  // Writes a bill-print row on the customer's delivery table, dated with the working date and
  // stamped with the current time.
  dao_.comandoDatos(QStringLiteral("INSERT INTO COMANDAS (idmesa, nombreproducto, concepto, fecha, hora, mesero, ImprM) "
                                   "VALUES (?, 'Impresion Cuenta', 'Impresion', ?, ?, 'Cliente Domicilios', 'X')"),
                    {Variant(QString::number(mesa)), Variant(valores_.fechaTrabajo), Variant(horaActual())});
}

void ManejadorPedidos::seguimiento(const db::Recordset& registro, const QString& tipo) {
  const QString telefono = textoCampo(registro, 1);
  const QString valor = textoCampo(registro, 3);
  esperarAlPedido(telefono);
  // The wait test runs first, so a record without a value is dropped only once the earlier records
  // of its phone are applied.
  if (valor.isEmpty()) {
    consola(QStringLiteral("Comandas: se descarta \"%1\" del teléfono \"%2\": no trae valor").arg(tipo, telefono));
    return;
  }
  const QString descarte = QStringLiteral("\"%1\"").arg(tipo);
  if (tipo == QLatin1String("Valor Domicilio")) {
    const double monto = vb::CDbl(Variant(valor));  // not a number: the record fails as a whole
    const int16_t mesa = mesaPorTelefono(telefono, descarte);
    if (mesa == 0) return;
    dao_.comandoDatos(
        QStringLiteral("INSERT INTO COMANDAS (idmesa, nombreproducto, valor, concepto, fecha, hora, mesero, ImprM) "
                       "VALUES (?, 'Valor Domicilio', ?, 'Domicilio', ?, ?, 'Cliente Domicilios', 'X')"),
        {Variant(QString::number(mesa)), Variant(monto), Variant(valores_.fechaTrabajo), Variant(horaActual())});
    return;
  }
  const int16_t mesa = mesaPorTelefono(telefono, descarte);
  if (mesa == 0) return;
  // Both the salesman and the detail are cut to 50 characters.
  const QString texto50 = vb::Left(valor, 50);
  if (tipo == QLatin1String("Vendedor")) {
    // The salesman is set on every sales line of the table.
    dao_.comandoDatos(QStringLiteral("UPDATE COMANDAS SET Mesero = ?, nick = ? WHERE idmesa = ?  AND CONCEPTO = 'Ventas' "),
                      {Variant(texto50), Variant(texto50), Variant(QString::number(mesa))});
  } else {
    // The detail goes on the table's sales line with the lowest id only.
    dao_.comandoDatos(QStringLiteral("UPDATE COMANDAS SET DETALLE1 = ? WHERE IDCOMANDA = (SELECT MIN(IDCOMANDA) FROM "
                                     "COMANDAS WHERE idmesa = ?  AND CONCEPTO = 'Ventas') "),
                      {Variant(texto50), Variant(QString::number(mesa))});
  }
}

std::optional<EntTercero> ManejadorPedidos::clienteDeLaLinea(const db::Recordset& registro, bool& traeCliente) {
  const QString nombre = textoCampo(registro, 4);
  const QString direccion = textoCampo(registro, 5);
  const QString telefono = textoCampo(registro, 6);
  // A line brings a customer only when Campo4, Campo5 and Campo6 are all non-empty.
  traeCliente = !nombre.isEmpty() && !direccion.isEmpty() && !telefono.isEmpty();
  AplicadorComunicaciones::ContextoRegistro& actual = aplicador_->registroActual();
  std::optional<EntTercero> cliente;
  if (traeCliente) {
    EntTercero datos;
    datos.Nombre = nombre;
    datos.Direccion = direccion;
    datos.Telefono1 = telefono;
    const QString documento = textoCampo(registro, 17);
    // Defaults: the phone stands in for a missing document, and "No Definido" for a missing mail.
    datos.IdDocumento = documento.isEmpty() ? telefono : documento;
    const QString mail = textoCampo(registro, 30);
    datos.Mail = mail.isEmpty() ? QStringLiteral("No Definido") : mail;
    cliente = datos;
    // Only a later record changes the current customer: a retried earlier line must not
    // take the lines of the order now arriving.
    if (actual.id > registroCliente_) {
      datosCliente_ = datos;
      idCliente_ = 0;
      registroCliente_ = actual.id;
      clienteCambiado_ = true;
    }
  } else if (actual.reintento) {
    // A retry without customer fields takes the customer saved by its failed attempt, not the
    // current one, which may since belong to another order.
    cliente = clienteDeTexto(actual.contexto);
  } else {
    // A first attempt uses the current customer, which may be none.
    cliente = datosCliente_;
  }
  // Saved with the record if it fails; referencia is empty when there is no customer.
  actual.contexto = textoCliente(cliente);
  actual.referencia = cliente ? cliente->Telefono1 : QString();
  return cliente;
}

int32_t ManejadorPedidos::idTercero(const EntTercero& cliente, bool traeCliente) {
  const bool esActual = datosCliente_ && mismoCliente(cliente, *datosCliente_);
  // The cached party id is reused only for the current customer, when the line brings no customer
  // fields and the party still exists with that phone; otherwise setTerceroDomicilio is called.
  const bool vigente = esActual && !traeCliente && idCliente_ != 0 &&
                       !DAO_Conexion::RsVacio(dao_.consultaDatos(QStringLiteral("SELECT IDTERCERO FROM TERCEROS WHERE IDTERCERO = ? AND TELEFONO1 = ?"),
                           {Variant(idCliente_), Variant(cliente.Telefono1)}));
  if (vigente) return idCliente_;
  const int32_t id = terceros_.setTerceroDomicilio(cliente);
  // The id is cached only for the current customer, and clienteCambiado_ gets it saved after the
  // record.
  if (esActual) {
    idCliente_ = id;
    clienteCambiado_ = true;
  }
  return id;
}

void ManejadorPedidos::lineaPedido(const db::Recordset& registro) {
  // The customer fields set the customer of this line and of the lines that follow it,
  // also when this line itself fails.
  bool traeCliente = false;
  const std::optional<EntTercero> cliente = clienteDeLaLinea(registro, traeCliente);

  // Read everything that must be a number first: a bad one fails the record before any write.
  const double cantidad = vb::CDbl(campo(registro, 2));
  const Variant mesero = campo(registro, 16);
  const int32_t idMesero = vb::IsNumeric(mesero) ? vb::CLng(mesero) : 0;
  const QDateTime fecha = vb::CDate(Variant(valores_.fechaTrabajo));
  QList<int32_t> acompanamientos;
  // Side dishes are read from Campo7 up to the first empty field, each one through CLng. Example:
  // Campo7 = 12, Campo8 = 15 and Campo9 empty give [12, 15]; Campo10 is not read.
  for (int k = 7; k <= kUltimoCampo && !vacio(campo(registro, k)); ++k) acompanamientos.append(vb::CLng(campo(registro, k)));

  const QString codigo = textoCampo(registro, 1);
  const EntProducto producto = cargador_.getProducto(Variant(codigo));
  // A product not known yet may arrive with a later fetch: the line waits for it.
  if (producto.CodigoAB == 0)
    errores::lanzar(errores::kElementoNoEncontrado,
                    QStringLiteral("la línea de pedido del cliente \"%1\" es del producto \"%2\", que no existe")
                        .arg(cliente ? cliente->Telefono1 : QString(), codigo));

  // Resolved only after the product test, so a line that waits writes no party.
  const int32_t idCliente = cliente ? idTercero(*cliente, traeCliente) : 0;

  clsComandas comanda;
  comanda.setNombreProducto(producto.NombreProducto);
  comanda.setCantidad(cantidad);
  comanda.setValor(cantidad * producto.PrecioUnidad);
  comanda.setImpX(producto.descripcion);
  // ImpVr and BImp hold currency as whole ten-thousandths, which is why ImpVr is divided by 10000
  // to get units. Example: 2 units with 1.5 tax each store 30000; a value of 20 gives a BImp of
  // 170000.
  comanda.setImpVr(Variant::monedaDesde(cantidad * producto.ImpVr).entero64());
  comanda.setBImp(Variant::monedaDesde(comanda.valor() - static_cast<double>(comanda.ImpVr()) / 10000.0).entero64());
  comanda.setFecha(fecha);
  comanda.setHora(horaActual());
  comanda.setEstado(QStringLiteral("Pendiente"));
  comanda.setEspecie(QString());
  const Variant detalle = campo(registro, 3);
  // Null becomes one space. The cut to 250 comes before "<br />" is replaced by CRLF, so the
  // stored text can end up shorter.
  QString textoDetalle = detalle.esNulo() ? QStringLiteral(" ") : vb::Left(vb::CStr(detalle), 250);
  textoDetalle.replace(QLatin1String("<br />"), QLatin1String("\r\n"));
  comanda.setDetalle(textoDetalle);
  comanda.setCodigoAB(QString::number(producto.CodigoAB));
  const Variant padre = registro.value(QStringLiteral("campo31"));
  // A numeric campo31 names the parent line; otherwise the line is its own parent by product code.
  comanda.setPadre(vb::IsNumeric(padre) && !vacio(padre) ? vb::CStr(padre) : comanda.CodigoAB());
  comanda.setMesero(kClienteDomicilios);
  comanda.setNick(kClienteDomicilios);
  comanda.setConcepto(QStringLiteral("Ventas"));
  // IdProducto takes what Funciones::minutosDelDia gives for the current time, not a product id.
  comanda.setIdProducto(vb::CInt(Variant(Funciones::minutosDelDia(reloj_.ahora().time()))));
  comanda.setNegocio(producto.Negocio);
  comanda.setOk(QStringLiteral("0"));
  comanda.setDesp(QStringLiteral("X"));
  comanda.setDespCoc(QStringLiteral("Y"));

  QList<clsAcompanamientos> lista;
  // Each side dish takes the line's quantity and the product's code.
  for (int32_t codigoAcompanamiento : acompanamientos) {
    clsAcompanamientos a;
    a.setCantidad(cantidad);
    a.setCodigoProducto(producto.CodigoAB);
    a.setCodigoAcompanamiento(codigoAcompanamiento);
    lista.append(a);
  }
  // The line goes to the customer's account with idCliente 0 when there is no customer.
  cuentas_.setCuenta(comanda, lista, idCliente, 0, QString(), idMesero);
}

void ManejadorPedidos::aplicarCredito(const db::Recordset& registro) {
  // A blank or non-numeric amount throws here, before the lookup.
  const double valor = vb::CDbl(campo(registro, 2));  // not a number: the record fails as a whole
  const QString documento = textoCampo(registro, 1);
  const EntTercero tercero = terceros_.getTerceroPorDocumento(documento);
  if (tercero.Nombre.isEmpty()) {
    consola(QStringLiteral("CxPg: se descarta el abono remoto de %1: ningún tercero tiene el documento \"%2\"")
                .arg(vb::textoDoble(valor), documento));
    return;
  }
  // The payment is booked as a note credit of the user kUsuarioRemoto.
  credito_.RegistrarCredito(tercero.IdTercero, QString::fromLatin1(RegistroCredito::kUsuarioRemoto), valor,
                            QStringLiteral("Abono Remoto"), QStringLiteral("NC"), Variant("1"), 0.0f, QString());
}

void ManejadorPedidos::aplicarVenta(const db::Recordset& registro, db::Recordset& ventas) {
  // Only additions are copied; any other function leaves the record without effect.
  if (textoCampo(registro, QStringLiteral("Funcion")) != QLatin1String(registroCambio::kFuncionAlta)) return;
  ventas.addNew();
  const int columnas = std::min(ventas.fieldCount(), kUltimoCampo);
  // Column i takes Campo(i+1), skipping the auto-number column and empty fields. Columns past
  // kUltimoCampo keep their defaults. Example: column 0 is the auto-number, column 1 takes Campo2.
  for (int i = 0; i < columnas; ++i) {
    if (ventas.fieldAttributes(i) == db::kAtributosAutonumerico) continue;
    const Variant v = campo(registro, i + 1);
    if (!vacio(v)) ventas.setValue(i, v);
  }
  ventas.update();
}

void ManejadorPedidos::aplicarMensaje(const db::Recordset& registro, db::Recordset& mensajes) {
  mensajes.addNew();
  // Here column i takes Campo i, from column 1 up to two before the last, with no emptiness check.
  // Example: 6 columns fill columns 1..4 from Campo1..Campo4.
  const int ultima = std::min(mensajes.fieldCount() - 2, kUltimoCampo);
  for (int i = 1; i <= ultima; ++i) mensajes.setValue(i, campo(registro, i));
  mensajes.update();
}
