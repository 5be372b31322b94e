/* A foreign voice client for the call tests: libpurple's XMPP account with
 * its media stack, driven headless. It speaks the same kind of lines as
 * call_peer (tab-separated, one a line):
 *
 *   purple_peer JID PASSWORD PORT CA_FILE FOLDER
 *
 *   JID is bare; the resource is "purple". FOLDER is libpurple's own folder
 *   (settings, the codec file, the CA copy); the caller sets HOME,
 *   XDG_CACHE_HOME and GST_REGISTRY inside it as well.
 *
 *   stdin   codecs speex|PCMU     the codec offered and sent first (8 kHz
 *                                 Speex and PCMU are the only ones offered)
 *           audio FILE            what the next call plays is written to
 *                                 FILE, raw signed 16-bit 8 kHz mono
 *           fix on|off            once a call is accepted, give the agent
 *                                 the peer's candidate credentials so
 *                                 that it checks, nominates a pair and
 *                                 sends media (see below)
 *           caps JID              prints "caps JID N": the media caps
 *                                 libpurple knows for JID (1: audio)
 *           call JID              places an audio call
 *           accept                accepts the call that rings
 *           hangup                ends the current call
 *           quit
 *   stdout  ready FULLJID | failed REASON
 *           answer yes|no COMMAND
 *           incoming PEER         a call rings
 *           connected PEER        a stream of the call is connected
 *           accepted PEER         the peer accepted our call
 *           fixed N               credentials given to N streams
 *           ended PEER
 *           caps JID N
 *           error TEXT            the media pipeline met an error
 *
 * The source is a live 1 kHz tone in 20 ms buffers. ZEL_PURPLE_DEBUG=1
 * writes libpurple's debug log to stderr. */
#include <dlfcn.h>
#include <gst/gst.h>
#include <media-gst.h>
#include <purple.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define UI_ID "zel-purple-peer"

static PurpleAccount* account;
static PurpleMedia* current; /* the call in progress, or NULL */
static char* playFile;
static gboolean fixCredentials;
static GMainLoop* loop;
static char* peerUsername; /* of the peer's first RTP candidate */
static char* peerPassword;

static void Print2(const char* a, const char* b) {
    printf("%s\t%s\n", a, b ? b : "");
    fflush(stdout);
}

/* --- libpurple's event loop on GLib's, as its headless example does --- */

typedef struct {
    PurpleInputFunction function;
    guint result;
    gpointer data;
} InputClosure;

static gboolean InputDispatch(GIOChannel* source, GIOCondition condition, gpointer data) {
    InputClosure* closure = data;
    PurpleInputCondition purple = 0;
    if (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR)) {
        purple |= PURPLE_INPUT_READ;
    }
    if (condition & (G_IO_OUT | G_IO_HUP | G_IO_ERR | G_IO_NVAL)) {
        purple |= PURPLE_INPUT_WRITE;
    }
    closure->function(closure->data, g_io_channel_unix_get_fd(source), purple);
    return TRUE;
}

static guint InputAdd(gint fd, PurpleInputCondition condition, PurpleInputFunction function,
                      gpointer data) {
    InputClosure* closure = g_new0(InputClosure, 1);
    GIOCondition glib = 0;
    closure->function = function;
    closure->data = data;
    if (condition & PURPLE_INPUT_READ) {
        glib |= G_IO_IN | G_IO_HUP | G_IO_ERR;
    }
    if (condition & PURPLE_INPUT_WRITE) {
        glib |= G_IO_OUT | G_IO_HUP | G_IO_ERR | G_IO_NVAL;
    }
    GIOChannel* channel = g_io_channel_unix_new(fd);
    closure->result =
        g_io_add_watch_full(channel, G_PRIORITY_DEFAULT, glib, InputDispatch, closure, g_free);
    g_io_channel_unref(channel);
    return closure->result;
}

static PurpleEventLoopUiOps loopOps = {
    g_timeout_add, g_source_remove,       InputAdd, g_source_remove,
    NULL,          g_timeout_add_seconds, NULL,     NULL,
    NULL};

static void DebugPrint(PurpleDebugLevel level, const char* category, const char* text) {
    fprintf(stderr, "%s: %s", category ? category : "-", text);
}

static gboolean DebugEnabled(PurpleDebugLevel level, const char* category) {
    const char* want = getenv("ZEL_PURPLE_DEBUG");
    return want != NULL && strcmp(want, "") != 0 && strcmp(want, "0") != 0;
}

static PurpleDebugUiOps debugOps = {DebugPrint, DebugEnabled, NULL, NULL, NULL, NULL};

static void UiInit(void) {
    purple_debug_set_ui_ops(&debugOps);
}

static PurpleCoreUiOps coreOps = {NULL, NULL, UiInit, NULL, NULL, NULL, NULL, NULL};

/* --- media elements: a live tone in, a raw file out --- */

static GstElement* MakeBin(const char* description) {
    GError* error = NULL;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (bin == NULL) {
        fprintf(stderr, "purple_peer: %s: %s\n", description, error ? error->message : "?");
        g_clear_error(&error);
    }
    return bin;
}

/* The tone ends in a tee that drops what it cannot pass on. A call's end
 * unlinks the source while it still runs; the source would take that as a
 * fatal stream error, which leaves the shared pipeline failed, and the next
 * call's elements then never reach PLAYING: its sink waits for a preroll
 * forever, nothing is played, and ending that call hangs in the pipeline. */
static GstElement* MakeSource(PurpleMedia* media, const gchar* session, const gchar* who) {
    GstElement* bin = MakeBin(
        "audiotestsrc is-live=true samplesperbuffer=160 freq=1000 volume=0.5 ! "
        "capsfilter caps=\"audio/x-raw,format=S16LE,rate=8000,channels=1\" ! "
        "tee name=out allow-not-linked=true");
    GstElement* tee = bin ? gst_bin_get_by_name(GST_BIN(bin), "out") : NULL;
    GstPad* pad = tee ? gst_element_request_pad_simple(tee, "src_%u") : NULL;
    if (pad == NULL || !gst_element_add_pad(bin, gst_ghost_pad_new("src", pad))) {
        fprintf(stderr, "purple_peer: no source pad\n");
        g_clear_object(&bin);
    }
    g_clear_object(&pad);
    g_clear_object(&tee);
    return bin;
}

static GstElement* MakeSink(PurpleMedia* media, const gchar* session, const gchar* who) {
    gchar* quoted = g_strescape(playFile ? playFile : "/dev/null", NULL);
    gchar* description = g_strdup_printf(
        "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! "
        "filesink buffer-mode=unbuffered location=\"%s\"",
        quoted);
    GstElement* bin = MakeBin(description);
    g_free(description);
    g_free(quoted);
    return bin;
}

static void RegisterElement(const char* id, PurpleMediaElementType type,
                            PurpleMediaElementCreateCallback create) {
    PurpleMediaManager* manager = purple_media_manager_get();
    PurpleMediaElementInfo* info = g_object_new(PURPLE_TYPE_MEDIA_ELEMENT_INFO, "id", id, "name",
                                                id, "type", type, "create-cb", create, NULL);
    purple_media_manager_register_element(manager, info);
    purple_media_manager_set_active_element(manager, info);
}

/* --- the credentials fix: in its legacy mode the agent keeps a peer's
 * checks pending and starts no checks of its own until its stream has
 * remote credentials, which the media layer never sets there (they travel
 * with each candidate). Without them it sends no media as callee, nor as
 * caller when the peer's checks come before its candidates, as ours do.
 * So once the call is accepted the agent is given the peer's RTP candidate
 * username and password; what goes on the wire is what the legacy mode
 * asks. --- */

typedef gboolean (*SetCredentials)(gpointer agent, guint stream, const gchar* ufrag,
                                   const gchar* password);

static gboolean GiveCredentials(gpointer unused) {
    if (current == NULL) {
        return FALSE;
    }
    if (peerUsername == NULL) {
        return TRUE;
    }
    void* library = dlopen("libnice.so.10", RTLD_NOW | RTLD_NOLOAD);
    SetCredentials set =
        library ? (SetCredentials)dlsym(library, "nice_agent_set_remote_credentials") : NULL;
    if (set == NULL) {
        Print2("fixed", "0");
        return FALSE;
    }
    GstElement* pipeline = purple_media_manager_get_pipeline(purple_media_manager_get());
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    int given = 0;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement* element = g_value_get_object(&item);
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory != NULL &&
            strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "nicesrc") == 0) {
            gpointer agent = NULL;
            guint stream = 0;
            g_object_get(element, "agent", &agent, "stream", &stream, NULL);
            if (agent != NULL) {
                given += set(agent, stream, peerUsername, peerPassword) ? 1 : 0;
                g_object_unref(agent);
            }
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    dlclose(library);
    if (given == 0) {
        return TRUE; /* no stream yet: again in 200 ms */
    }
    char count[16];
    snprintf(count, sizeof count, "%d", given);
    Print2("fixed", count);
    return FALSE;
}

/* --- repeated candidates: the agent aborts (an assertion while it updates
 * a known remote candidate once checks have begun) when a peer sends again
 * a candidate it sent before, as ours does until the call is established.
 * Repeats are taken out before libpurple reads the stanza, which is still
 * answered. The peer's first RTP candidate gives the credentials above. --- */

static GHashTable* seenCandidates;

static void OnStanza(PurpleConnection* connection, xmlnode** packet, gpointer unused) {
    if (*packet == NULL || strcmp((*packet)->name, "iq") != 0) {
        return;
    }
    xmlnode* session =
        xmlnode_get_child_with_namespace(*packet, "session", "http://www.google.com/session");
    const char* type = session ? xmlnode_get_attrib(session, "type") : NULL;
    if (type == NULL || strcmp(type, "candidates") != 0) {
        return;
    }
    xmlnode* candidate = xmlnode_get_child(session, "candidate");
    while (candidate != NULL) {
        xmlnode* next = xmlnode_get_next_twin(candidate);
        static const char* const parts[] = {"name", "address", "port", "username", "protocol"};
        GString* key = g_string_new(xmlnode_get_attrib(session, "id"));
        for (size_t i = 0; i < G_N_ELEMENTS(parts); ++i) {
            const char* value = xmlnode_get_attrib(candidate, parts[i]);
            g_string_append_printf(key, "|%s", value ? value : "");
        }
        const char* name = xmlnode_get_attrib(candidate, "name");
        if (peerUsername == NULL && name != NULL && strcmp(name, "rtp") == 0) {
            const char* password = xmlnode_get_attrib(candidate, "password");
            peerUsername = g_strdup(xmlnode_get_attrib(candidate, "username"));
            peerPassword = g_strdup(password ? password : "");
        }
        if (g_hash_table_contains(seenCandidates, key->str)) {
            xmlnode_free(candidate);
            g_string_free(key, TRUE);
        } else {
            g_hash_table_add(seenCandidates, g_string_free(key, FALSE));
        }
        candidate = next;
    }
}

/* --- calls --- */

static void OnState(PurpleMedia* media, PurpleMediaState state, gchar* session, gchar* who,
                    gpointer unused) {
    if (state == PURPLE_MEDIA_STATE_CONNECTED && session != NULL && who != NULL) {
        Print2("connected", who);
    } else if (state == PURPLE_MEDIA_STATE_END && session == NULL && who == NULL) {
        if (media == current) {
            current = NULL;
        }
        Print2("ended", "");
    }
}

static void OnStreamInfo(PurpleMedia* media, PurpleMediaInfoType type, gchar* session, gchar* who,
                         gboolean local, gpointer unused) {
    if (type == PURPLE_MEDIA_INFO_ACCEPT && !local && who != NULL && session == NULL) {
        Print2("accepted", who);
        if (fixCredentials) {
            g_timeout_add(200, GiveCredentials, NULL);
        }
    }
}

/* Errors of the media pipeline, from the thread that meets them: they are
 * what a failed call's cause is, and libpurple only logs them. */
static void OnPipelineError(GstBus* bus, GstMessage* message, gpointer unused) {
    GError* error = NULL;
    gst_message_parse_error(message, &error, NULL);
    gchar* source = gst_object_get_path_string(GST_MESSAGE_SRC(message));
    printf("error\t%s: %s\n", source ? source : "?", error ? error->message : "?");
    fflush(stdout);
    g_free(source);
    g_clear_error(&error);
}

static void WatchPipeline(void) {
    static gboolean watched;
    GstElement* pipeline = purple_media_manager_get_pipeline(purple_media_manager_get());
    if (watched || pipeline == NULL) {
        return;
    }
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_enable_sync_message_emission(bus);
    g_signal_connect(bus, "sync-message::error", G_CALLBACK(OnPipelineError), NULL);
    gst_object_unref(bus);
    watched = TRUE;
}

static gboolean OnInitMedia(PurpleMediaManager* manager, PurpleMedia* media, PurpleAccount* from,
                            gchar* who, gpointer unused) {
    current = media;
    WatchPipeline();
    g_clear_pointer(&peerUsername, g_free);
    g_clear_pointer(&peerPassword, g_free);
    g_signal_connect(media, "state-changed", G_CALLBACK(OnState), NULL);
    g_signal_connect(media, "stream-info", G_CALLBACK(OnStreamInfo), NULL);
    if (!purple_media_is_initiator(media, NULL, NULL)) {
        Print2("incoming", who);
    }
    return TRUE;
}

static gboolean WriteCodecFile(const char* first) {
    /* Every other codec of the default list is switched off. */
    static const char* const off[] = {"speex:16000", "OPUS:48000",          "SIREN:16000",
                                      "PCMA:8000",   "MPA:90000",           "GSM:8000",
                                      "L16:44100",   "telephone-event:8000"};
    GString* text = g_string_new(NULL);
    if (strcmp(first, "speex") == 0) {
        g_string_append(text,
                        "[audio/speex:8000]\nclock-rate=8000\n\n"
                        "[audio/PCMU:8000]\nclock-rate=8000\n\n");
    } else if (strcmp(first, "PCMU") == 0) {
        g_string_append(text,
                        "[audio/PCMU:8000]\nclock-rate=8000\n\n"
                        "[audio/speex:8000]\nclock-rate=8000\n\n");
    } else {
        g_string_free(text, TRUE);
        return FALSE;
    }
    for (size_t i = 0; i < G_N_ELEMENTS(off); ++i) {
        const char* colon = strchr(off[i], ':');
        g_string_append_printf(text, "[audio/%.*s]\nclock-rate=%s\nid=-1\n\n",
                               (int)(colon - off[i]), off[i], colon + 1);
    }
    gchar* path = g_build_filename(purple_user_dir(), "fs-codec.conf", NULL);
    gboolean written = g_file_set_contents(path, text->str, -1, NULL);
    g_free(path);
    g_string_free(text, TRUE);
    return written;
}

static gboolean Command(gchar** f) {
    const char* name = f[0];
    const char* arg = f[0] && f[1] ? f[1] : "";
    if (strcmp(name, "quit") == 0) {
        g_main_loop_quit(loop);
        return TRUE;
    } else if (strcmp(name, "codecs") == 0) {
        return WriteCodecFile(arg);
    } else if (strcmp(name, "audio") == 0) {
        g_free(playFile);
        playFile = g_strdup(arg);
        return TRUE;
    } else if (strcmp(name, "fix") == 0) {
        fixCredentials = strcmp(arg, "on") == 0;
        return TRUE;
    } else if (strcmp(name, "caps") == 0) {
        char caps[16];
        snprintf(caps, sizeof caps, "%d", (int)purple_prpl_get_media_caps(account, arg));
        printf("caps\t%s\t%s\n", arg, caps);
        fflush(stdout);
        return TRUE;
    } else if (strcmp(name, "call") == 0) {
        return purple_prpl_initiate_media(account, arg, PURPLE_MEDIA_AUDIO);
    } else if (strcmp(name, "accept") == 0 && current != NULL) {
        purple_media_stream_info(current, PURPLE_MEDIA_INFO_ACCEPT, NULL, NULL, TRUE);
        if (fixCredentials) {
            g_timeout_add(200, GiveCredentials, NULL);
        }
        return TRUE;
    } else if (strcmp(name, "hangup") == 0 && current != NULL) {
        purple_media_stream_info(current, PURPLE_MEDIA_INFO_HANGUP, NULL, NULL, TRUE);
        return TRUE;
    }
    return FALSE;
}

static gboolean OnStdin(GIOChannel* channel, GIOCondition condition, gpointer unused) {
    gchar* line = NULL;
    gsize end = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, NULL, &end, NULL);
    if (status == G_IO_STATUS_AGAIN) {
        return TRUE;
    }
    if (status != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);
        return FALSE;
    }
    line[end] = '\0';
    gchar** fields = g_strsplit(line, "\t", -1);
    if (fields[0] != NULL) {
        gboolean taken = Command(fields);
        printf("answer\t%s\t%s\n", taken ? "yes" : "no", fields[0]);
        fflush(stdout);
    }
    g_strfreev(fields);
    g_free(line);
    return TRUE;
}

static void OnSignedOn(PurpleConnection* connection, gpointer unused) {
    Print2("ready", purple_account_get_username(account));
}

static void OnConnectionError(PurpleConnection* connection, PurpleConnectionError reason,
                              const char* text, gpointer unused) {
    Print2("failed", text);
    g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: purple_peer JID PASSWORD PORT CA_FILE FOLDER\n");
        return 2;
    }
    gst_init(NULL, NULL);
    loop = g_main_loop_new(NULL, FALSE);
    purple_util_set_user_dir(argv[5]);
    purple_core_set_ui_ops(&coreOps);
    purple_eventloop_set_ui_ops(&loopOps);
    if (!purple_core_init(UI_ID)) {
        Print2("failed", "core");
        return 1;
    }
    purple_set_blist(purple_blist_new());
    purple_blist_load();
    /* No port mapping, no STUN lookup: nothing leaves the machine. */
    purple_prefs_set_bool("/purple/network/map_ports", FALSE);
    purple_prefs_set_string("/purple/network/stun_server", "127.0.0.1");
    WriteCodecFile("speex");

    /* The test CA, alone in a folder of its own. */
    gchar* caFolder = g_build_filename(argv[5], "ca", NULL);
    gchar* caCopy = g_build_filename(caFolder, "ca.pem", NULL);
    gchar* ca = NULL;
    gsize caLength = 0;
    g_mkdir_with_parents(caFolder, 0700);
    if (!g_file_get_contents(argv[4], &ca, &caLength, NULL) ||
        !g_file_set_contents(caCopy, ca, (gssize)caLength, NULL)) {
        Print2("failed", "ca");
        return 1;
    }
    g_free(ca);
    purple_certificate_add_ca_search_path(caFolder);

    PurpleMediaManager* manager = purple_media_manager_get();
    purple_media_manager_set_ui_caps(
        manager, PURPLE_MEDIA_CAPS_AUDIO | PURPLE_MEDIA_CAPS_AUDIO_SINGLE_DIRECTION);
    RegisterElement(
        "zeltone",
        PURPLE_MEDIA_ELEMENT_AUDIO | PURPLE_MEDIA_ELEMENT_SRC | PURPLE_MEDIA_ELEMENT_ONE_SRC,
        MakeSource);
    RegisterElement(
        "zelfile",
        PURPLE_MEDIA_ELEMENT_AUDIO | PURPLE_MEDIA_ELEMENT_SINK | PURPLE_MEDIA_ELEMENT_ONE_SINK,
        MakeSink);
    g_signal_connect(manager, "init-media", G_CALLBACK(OnInitMedia), NULL);

    static int handle;
    seenCandidates = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    purple_signal_connect(purple_plugins_find_with_id("prpl-jabber"), "jabber-receiving-xmlnode",
                          &handle, PURPLE_CALLBACK(OnStanza), NULL);
    purple_signal_connect(purple_connections_get_handle(), "signed-on", &handle,
                          PURPLE_CALLBACK(OnSignedOn), NULL);
    purple_signal_connect(purple_connections_get_handle(), "connection-error", &handle,
                          PURPLE_CALLBACK(OnConnectionError), NULL);

    gchar* jid = g_strdup_printf("%s/purple", argv[1]);
    account = purple_account_new(jid, "prpl-jabber");
    purple_account_set_password(account, argv[2]);
    purple_account_set_string(account, "connect_server", "127.0.0.1");
    purple_account_set_int(account, "port", atoi(argv[3]));
    purple_account_set_string(account, "connection_security", "require_tls");
    purple_accounts_add(account);
    purple_account_set_enabled(account, UI_ID, TRUE);
    purple_savedstatus_activate(purple_savedstatus_new(NULL, PURPLE_STATUS_AVAILABLE));

    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, OnStdin, NULL);
    g_main_loop_run(loop);

    if (current != NULL) {
        purple_media_stream_info(current, PURPLE_MEDIA_INFO_HANGUP, NULL, NULL, TRUE);
    }
    purple_account_set_enabled(account, UI_ID, FALSE);
    g_free(jid);
    return 0;
}
