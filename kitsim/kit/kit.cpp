#include "kitsim/kit/kit.h"

// Temporary bodies so that the control API compiles; replaced next.
namespace kitsim {
class KitState {};

Kit::Kit() : d(new KitState) {}
Kit::~Kit() = default;
KitState& Kit::state() { return *d; }
Kit& kit() { static Kit k; return k; }

void Kit::reset() {   }
void Kit::setRealTime(bool on) { (void)on;  }
bool Kit::isRealTime() const {  return false; }
void Kit::advance(int ms) { (void)ms;  }
qint64 Kit::clockMs() const {  return 0; }
void Kit::setDeviceMode(int mode) { (void)mode;  }
int Kit::deviceMode() const {  return 0; }
quint16 Kit::applicationIdentifier() const {  return 0; }
quint8 Kit::registerValue(int address) const { (void)address; return 0; }
QByteArray Kit::registers(int start, int count) const { (void)start; (void)count; return QByteArray(); }
void Kit::setRegister(int address, quint8 value) { (void)address; (void)value;  }
void Kit::setRegisters(int start, const QByteArray& values) { (void)start; (void)values;  }
QByteArray Kit::flashRegisters() const {  return QByteArray(); }
int Kit::baselineCount() const {  return 0; }
int Kit::configureCount() const {  return 0; }
quint8 Kit::configValue(int address) const { (void)address; return 0; }
QByteArray Kit::configMemory(int start, int count) const { (void)start; (void)count; return QByteArray(); }
void Kit::setConfigMemory(int start, const QByteArray& bytes) { (void)start; (void)bytes;  }
void Kit::setFingerMotion(FingerMotion motion) { (void)motion;  }
FingerMotion Kit::fingerMotion() const {  return FingerMotion::Demo; }
void Kit::setFinger(int x, int y) { (void)x; (void)y;  }
void Kit::liftFinger() {   }
int Kit::xResolution() const {  return 0; }
int Kit::yResolution() const {  return 0; }
void Kit::setSplitSeed(quint32 seed) { (void)seed;  }
void Kit::setChunkSizes(const QList<int>& sizes) { (void)sizes;  }
void Kit::injectStream(const QByteArray& bytes) { (void)bytes;  }
void Kit::injectOneByteRead() {   }
void Kit::injectRawReport(const QByteArray& report) { (void)report;  }
int Kit::pendingStreamBytes() const {  return 0; }
bool Kit::waitUntilDrained(int timeoutMs) const { (void)timeoutMs; return false; }
QList<QByteArray> Kit::commandLog() const {  return {}; }
void Kit::clearCommandLog() {   }
void Kit::dropNextAnswers(int count) { (void)count;  }
void Kit::failNextCommands(int count, quint8 i2cStatus) { (void)count; (void)i2cStatus;  }
void Kit::setAnswerDelay(int ms) { (void)ms;  }
void Kit::unplug() {   }
void Kit::replug() {   }
bool Kit::isPlugged() const {  return false; }
void Kit::setOpenFails(bool fail) { (void)fail;  }
void Kit::setOpenPathFails(bool fail) { (void)fail;  }
int Kit::openHandleCount() const {  return 0; }
int Kit::openCalls() const {  return 0; }
int Kit::hidOpenAttempts() const {  return 0; }
}
