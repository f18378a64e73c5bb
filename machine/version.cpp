// Build identification of the emulated machine library.
namespace Ostra {
const char* VersionString() { return "Ostra 0.1"; }
}  // namespace Ostra
