// Order-line records: clsComandas carries one line of a table account (a COMANDAS row) and
// clsAcompanamientos one side dish of it (an ACOMPANAMIENTOS row), from the code that receives
// an order to the code that books it. Plain property bags: every setter stores its argument
// unchanged, every getter returns what was stored last; a fresh object holds empty texts,
// zeros and the zero date-time (30 December 1899, 00:00).
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// A currency amount: ten-thousandths, i.e. fixed point with four decimals.
using Moneda = int64_t;

// setCuenta copies CodigoAB, NombreProducto, Estado, Negocio, IdProducto, valor and Detalle into
// the new COMANDAS row; the table, invoice and time come from elsewhere.
class clsComandas {
 public:
  clsComandas();

  int32_t idComandServer() const { return idComandServer_; }
  void setIdComandServer(int32_t v) { idComandServer_ = v; }
  // setCuenta stores the quantity as -|Cantidad|, so 2 and -2 both become -2 in COMANDAS; the
  // order window shows it back as an absolute value.
  double Cantidad() const { return Cantidad_; }
  void setCantidad(double v) { Cantidad_ = v; }
  const QString& CodigoAB() const { return CodigoAB_; }
  void setCodigoAB(const QString& v) { CodigoAB_ = v; }
  // setCuenta writes this to the codigoC column of the new row.
  const QString& Padre() const { return Padre_; }
  void setPadre(const QString& v) { Padre_ = v; }
  const QString& idMesa() const { return idMesa_; }
  void setIdMesa(const QString& v) { idMesa_ = v; }
  int32_t id() const { return id_; }
  void setId(int32_t v) { id_ = v; }
  const QString& NombreProducto() const { return NombreProducto_; }
  void setNombreProducto(const QString& v) { NombreProducto_ = v; }
  // A second code beside CodigoAB that nothing reads; kept for the record's shape.
  const QString& CosigoAB() const { return CosigoAB_; }
  void setCosigoAB(const QString& v) { CosigoAB_ = v; }
  double valor() const { return valor_; }
  void setValor(double v) { valor_ = v; }
  // setCuenta writes this through vb::textoFecha as the row's fecha column.
  const QDateTime& Fecha() const { return Fecha_; }
  void setFecha(const QDateTime& v) { Fecha_ = v; }
  // setCuenta fills the row's hora column from the clock at booking, not from this text.
  const QString& Hora() const { return Hora_; }
  void setHora(const QString& v) { Hora_ = v; }
  // When setCuenta gets idMesero > 0 and that user's Nombre or nick is not empty, that name
  // replaces Mesero or nick respectively; otherwise these values are written.
  const QString& Mesero() const { return Mesero_; }
  void setMesero(const QString& v) { Mesero_ = v; }
  const QString& nick() const { return nick_; }
  void setNick(const QString& v) { nick_ = v; }
  const QString& Especie() const { return Especie_; }
  void setEspecie(const QString& v) { Especie_ = v; }
  const QString& Estado() const { return Estado_; }
  void setEstado(const QString& v) { Estado_ = v; }
  const QString& idFactura() const { return idFactura_; }
  void setIdFactura(const QString& v) { idFactura_ = v; }
  const QString& Concepto() const { return Concepto_; }
  void setConcepto(const QString& v) { Concepto_ = v; }
  const QString& ok() const { return ok_; }
  void setOk(const QString& v) { ok_ = v; }
  const QString& despCoc() const { return despCoc_; }
  void setDespCoc(const QString& v) { despCoc_ = v; }
  const QString& desp() const { return desp_; }
  void setDesp(const QString& v) { desp_ = v; }
  // Range -32768 to 32767; written to idproducto as decimal text.
  int16_t IdProducto() const { return IdProducto_; }
  void setIdProducto(int16_t v) { IdProducto_ = v; }
  const QString& Detalle() const { return Detalle_; }
  void setDetalle(const QString& v) { Detalle_ = v; }
  const QString& Detalle1() const { return Detalle1_; }
  void setDetalle1(const QString& v) { Detalle1_ = v; }
  const QString& Detalle2() const { return Detalle2_; }
  void setDetalle2(const QString& v) { Detalle2_ = v; }
  int16_t Tdc() const { return Tdc_; }
  void setTdc(int16_t v) { Tdc_ = v; }
  int16_t Tdm() const { return Tdm_; }
  void setTdm(int16_t v) { Tdm_ = v; }
  const QString& Negocio() const { return Negocio_; }
  void setNegocio(const QString& v) { Negocio_ = v; }
  // An empty ImpX is written as a single space.
  const QString& ImpX() const { return ImpX_; }
  void setImpX(const QString& v) { ImpX_ = v; }
  // Ten-thousandths; setCuenta writes the nearest whole amount, with halves going to the even
  // neighbour. 35000 is 3.5 and becomes 4; 25000 is 2.5 and becomes 2.
  Moneda ImpVr() const { return ImpVr_; }
  void setImpVr(Moneda v) { ImpVr_ = v; }
  // Rounded the same way as ImpVr: 125000 is 12.5 and becomes 12.
  Moneda BImp() const { return BImp_; }
  void setBImp(Moneda v) { BImp_ = v; }
  const QString& tercero() const { return tercero_; }
  void setTercero(const QString& v) { tercero_ = v; }
  const QString& CodigoC() const { return CodigoC_; }
  void setCodigoC(const QString& v) { CodigoC_ = v; }

 private:
  int32_t id_ = 0;
  QString idMesa_;
  QString NombreProducto_;
  QString CodigoAB_;
  QString Padre_;
  double Cantidad_ = 0;
  double valor_ = 0;
  QDateTime Fecha_;
  QString Hora_;
  QString Mesero_;
  QString nick_;
  QString Especie_;
  QString Estado_;
  QString idFactura_;
  QString Concepto_;
  QString ok_;
  QString despCoc_;
  QString desp_;
  int16_t IdProducto_ = 0;
  QString Detalle_;
  QString Detalle1_;
  QString Detalle2_;
  int16_t Tdc_ = 0;
  int16_t Tdm_ = 0;
  QString Negocio_;
  QString ImpX_;
  Moneda ImpVr_ = 0;
  Moneda BImp_ = 0;
  QString tercero_;
  QString CodigoC_;
  int32_t idComandServer_ = 0;
  QString CosigoAB_;
};

// From each side dish, setCuenta passes only CodigoProducto, CodigoAcompanamiento and Cantidad to
// setAdicional. That method looks up both names and the cost by code and writes the new line's key
// as IDCOMANDA.
class clsAcompanamientos {
 public:
  int32_t id() const { return id_; }
  void setId(int32_t v) { id_ = v; }
  int32_t idComanda() const { return idComanda_; }
  void setIdComanda(int32_t v) { idComanda_ = v; }
  int32_t CodigoProducto() const { return CodigoProducto_; }
  void setCodigoProducto(int32_t v) { CodigoProducto_ = v; }
  int32_t CodigoAcompanamiento() const { return CodigoAcompanamiento_; }
  void setCodigoAcompanamiento(int32_t v) { CodigoAcompanamiento_ = v; }
  // Written through vb::textoDoble with its sign kept, unlike the line's own Cantidad.
  double Cantidad() const { return Cantidad_; }
  void setCantidad(double v) { Cantidad_ = v; }
  double Costo() const { return Costo_; }
  void setCosto(double v) { Costo_ = v; }
  int16_t fila() const { return fila_; }
  void setFila(int16_t v) { fila_ = v; }
  const QString& Insumo() const { return Insumo_; }
  void setInsumo(const QString& v) { Insumo_ = v; }
  const QString& Producto() const { return Producto_; }
  void setProducto(const QString& v) { Producto_ = v; }

 private:
  int32_t id_ = 0;
  int32_t idComanda_ = 0;
  int32_t CodigoProducto_ = 0;
  int32_t CodigoAcompanamiento_ = 0;
  double Cantidad_ = 0;
  double Costo_ = 0;
  int16_t fila_ = 0;
  QString Insumo_;
  QString Producto_;
};
