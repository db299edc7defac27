/* A GCC plugin loaded before AFL++'s instrumentation plugin. Debian builds afl++ against one
 * revision of gcc-12 and ships later revisions of the compiler; the instrumentation plugin then
 * refuses to load because the compiler's configure line (which names the package revision)
 * differs from the one it was built with, although the compiler itself is the same release.
 * The compiler hands every plugin the same version record, so this plugin puts the configure
 * line the instrumentation plugin expects (EXPECTED_CONFIGURE, taken from that plugin by
 * run-fuzz) into it; the release, date stamp and phase are still checked. */
struct plugin_gcc_version {
  const char* basever;
  const char* datestamp;
  const char* devphase;
  const char* revision;
  const char* configuration_arguments;
};
struct plugin_name_args;

int plugin_is_GPL_compatible;

static const char expected_configure[] = EXPECTED_CONFIGURE;

int plugin_init(struct plugin_name_args* info, struct plugin_gcc_version* version) {
  (void)info;
  version->configuration_arguments = expected_configure;
  return 0;
}
