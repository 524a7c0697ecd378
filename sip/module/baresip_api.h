/* The part of baresip 1.0.0's interface that our modules use. Debian packages no baresip
 * headers, so the declarations are ours; each matches a function the baresip program exports
 * (nm -D /usr/bin/baresip). Its structures stay opaque. */
#ifndef Q5_BARESIP_API_H
#define Q5_BARESIP_API_H

#include <re.h>

struct call;
struct commands;
struct ua;

/* Events are told apart by name (uag_event_str), never by their number in baresip's enum. */
typedef int ua_event_t;
typedef void(ua_event_h)(struct ua* ua, ua_event_t ev, struct call* call, const char* prm, void* arg);

struct conf* conf_cur(void);

struct list* uag_list(void);
struct sip* uag_sip(void);
const char* uag_event_str(ua_event_t ev);
int uag_event_register(ua_event_h* eh, void* arg);
void uag_event_unregister(ua_event_h* eh);
int event_encode_dict(struct odict* od, struct ua* ua, ua_event_t ev, struct call* call, const char* prm);
struct list* ua_calls(const struct ua* ua);
void ua_hangup(struct ua* ua, struct call* call, uint16_t scode, const char* reason);
void ua_stop_all(bool forced);

struct call* call_find_id(const struct list* calls, const char* id);
const char* call_id(const struct call* call);

struct commands* baresip_commands(void);
int cmd_process_long(struct commands* commands, const char* str, size_t len, struct re_printf* pf_resp,
                     void* data);

void info(const char* fmt, ...);
void warning(const char* fmt, ...);

#endif
