/* The benchmark's baseline: the least a WebKitGTK program does to show the same page.
 *   bare_webkit PAGE SCRIPT [URL [CERT]]
 * One undecorated 1280 x 840 window, PAGE served as app://localhost/offline.html from a
 * custom scheme (any query ignored), SCRIPT injected at document start ("-": none) with a
 * "bench" script-message handler that answers "ping" and prints every other message as
 *   mark <name> <value> <wall-clock microseconds>
 * The window loads URL (default app://localhost/offline.html); CERT, a PEM certificate,
 * is trusted for URL's host, so a loopback test server's page can be loaded.            */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

static GBytes* page;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  if (strcmp(webkit_uri_scheme_request_get_path(request), "/offline.html") != 0) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  GInputStream* s = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, s, (gint64)g_bytes_get_size(page), "text/html");
  g_object_unref(s);
}

/* Prints a mark: the value is JSON text {"mark": name, "value": number}. */
static void print_mark(const char* text) {
  const char* m = strstr(text, "\"mark\":\"");
  const char* v = strstr(text, "\"value\":");
  if (!m || !v) return;
  m += 8;
  const char* end = strchr(m, '"');
  if (!end) return;
  printf("mark %.*s %g %lld\n", (int)(end - m), m, g_ascii_strtod(v + 8, NULL),
         (long long)g_get_real_time());
  fflush(stdout);
}

static gboolean on_message(WebKitUserContentManager* m, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  (void)m;
  (void)data;
  char* text = jsc_value_to_string(value);
  if (strcmp(text, "ping") != 0) print_mark(text);
  g_free(text);
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

/* Trusts the certificate in `pem` for the host of `url`; FALSE when either is unusable. */
static gboolean trust_certificate(WebKitWebContext* context, const char* pem, const char* url) {
  GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, NULL);
  const char* host = uri ? g_uri_get_host(uri) : NULL;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(pem, NULL);
  gboolean ok = host && *host && cert;
  if (ok) webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
  if (cert) g_object_unref(cert);
  if (uri) g_uri_unref(uri);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: bare_webkit PAGE SCRIPT [URL [CERT]]\n");
    return 2;
  }
  const char* url = argc > 3 ? argv[3] : "app://localhost/offline.html";
  const char* cert = argc > 4 ? argv[4] : NULL;
  gchar *html = NULL, *script = NULL;
  gsize html_len = 0;
  if (!g_file_get_contents(argv[1], &html, &html_len, NULL) ||
      (strcmp(argv[2], "-") != 0 && !g_file_get_contents(argv[2], &script, NULL, NULL))) {
    fprintf(stderr, "bare_webkit: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  gtk_init(&argc, &argv);
  page = g_bytes_new_take(html, html_len);

  WebKitWebContext* context = webkit_web_context_get_default();
  if (cert && !trust_certificate(context, cert, url)) {
    fprintf(stderr, "bare_webkit: cannot trust certificate %s for the host of %s\n", cert, url);
    return 2;
  }
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", NULL);
  if (script) {
    WebKitUserScript* us =
        webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(content, us);
    webkit_user_script_unref(us);
  }

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  g_free(script);
  return 0;
}
