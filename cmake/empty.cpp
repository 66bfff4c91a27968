// A folder with no sources yet still gives its library one object.
namespace { [[maybe_unused]] int korvalin_empty_library; }
