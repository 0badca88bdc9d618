"""A desktop notification server for the scenarios: owns org.freedesktop.Notifications on the
session bus it is started on and shows nothing, but records every call it gets, one JSON object
a line, to the file given as its argument:

    {"call": "Notify", "time": 1765000000.12, "sender": ":1.7", "id": 1, "app_name": "Kestrova",
     "replaces_id": 0, "app_icon": "", "summary": "...", "body": "...", "actions": ["default", "..."],
     "hints": {}, "expire_timeout": -1}
    {"call": "CloseNotification", "time": ..., "sender": ..., "id": 1, "known": true}

A scenario plays the user through the control interface app.kestrova.test.NotificationControl on
the same object: InvokeAction(id, action) sends ActionInvoked to the program that made the
notification and then closes it (reason 2, dismissed, as desktops do after a click); Dismiss(id,
reason) sends NotificationClosed. Both are recorded too ("ActionInvoked", "NotificationClosed")
and fail with a D-Bus error for a notification that is not shown, or an action it does not offer.

Run with Debian's /usr/bin/python3 (gi); it ends on TERM or INT, or when it loses the name.
"""

import json
import signal
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "app.kestrova.test.NotificationControl"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
  <interface name="app.kestrova.test.NotificationControl">
    <method name="InvokeAction">
      <arg type="u" name="id" direction="in"/>
      <arg type="s" name="action_key" direction="in"/>
    </method>
    <method name="Dismiss">
      <arg type="u" name="id" direction="in"/>
      <arg type="u" name="reason" direction="in"/>
    </method>
  </interface>
</node>
"""

REASON_DISMISSED = 2
REASON_CLOSED_BY_CALL = 3


class Recorder:
    def __init__(self, path):
        self.out = open(path, "a", encoding="utf-8")
        self.next_id = 1
        self.shown = {}  # id -> {"sender": ..., "actions": [...]}
        self.connection = None

    def record(self, entry):
        entry = {"call": entry.pop("call"), "time": time.time(), **entry}
        self.out.write(json.dumps(entry, ensure_ascii=False, default=repr) + "\n")
        self.out.flush()

    def signal(self, destination, name, id_, value):
        kind = "(uu)" if name == "NotificationClosed" else "(us)"
        self.connection.emit_signal(destination, PATH, NAME, name, GLib.Variant(kind, (id_, value)))

    def close(self, id_, reason):
        shown = self.shown.pop(id_)
        self.signal(shown["sender"], "NotificationClosed", id_, reason)
        self.record({"call": "NotificationClosed", "id": id_, "reason": reason})

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if interface == NAME and method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, expire = args
            # Replacing one still shown keeps its id; anything else gets a new one.
            if replaces in self.shown:
                id_ = replaces
            else:
                id_ = self.next_id
                self.next_id += 1
            pairs = dict(zip(actions[0::2], actions[1::2]))
            self.shown[id_] = {"sender": sender, "actions": pairs}
            self.record({"call": "Notify", "sender": sender, "id": id_, "app_name": app_name,
                         "replaces_id": replaces, "app_icon": icon, "summary": summary, "body": body,
                         "actions": list(actions), "hints": hints, "expire_timeout": expire})
            invocation.return_value(GLib.Variant("(u)", (id_,)))
        elif interface == NAME and method == "CloseNotification":
            (id_,) = args
            known = id_ in self.shown
            self.record({"call": "CloseNotification", "sender": sender, "id": id_, "known": known})
            if known:
                self.close(id_, REASON_CLOSED_BY_CALL)
            invocation.return_value(None)
        elif interface == NAME and method == "GetCapabilities":
            self.record({"call": "GetCapabilities", "sender": sender})
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif interface == NAME and method == "GetServerInformation":
            self.record({"call": "GetServerInformation", "sender": sender})
            invocation.return_value(GLib.Variant("(ssss)", ("kestrova-test", "Kestrova", "1", "1.2")))
        elif interface == CONTROL and method == "InvokeAction":
            id_, action = args
            shown = self.shown.get(id_)
            if shown is None or action not in shown["actions"]:
                invocation.return_dbus_error("app.kestrova.test.Error.NoSuchAction",
                                             f"notification {id_} is not shown with action {action!r}")
                return
            self.signal(shown["sender"], "ActionInvoked", id_, action)
            self.record({"call": "ActionInvoked", "id": id_, "action": action})
            self.close(id_, REASON_DISMISSED)
            invocation.return_value(None)
        elif interface == CONTROL and method == "Dismiss":
            id_, reason = args
            if id_ not in self.shown:
                invocation.return_dbus_error("app.kestrova.test.Error.NotShown", f"notification {id_} is not shown")
                return
            self.close(id_, reason)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", f"{interface}.{method}")


def main():
    if len(sys.argv) != 2:
        print("usage: notification_server.py RECORD_FILE", file=sys.stderr)
        return 2
    recorder = Recorder(sys.argv[1])
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    status = {"code": 0}

    def acquired_bus(connection, _name):
        recorder.connection = connection
        for interface in node.interfaces:
            connection.register_object(PATH, interface, recorder.on_call, None, None)

    def acquired_name(_connection, name):
        print(f"owns {name}", flush=True)

    def lost_name(_connection, name):
        print(f"could not own {name}, or lost it", file=sys.stderr, flush=True)
        status["code"] = 1
        loop.quit()

    # No replacing and no queueing: a second server on the bus is an error, not a silent standby.
    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired_bus,
                     acquired_name, lost_name)
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    loop.run()
    return status["code"]


if __name__ == "__main__":
    sys.exit(main())
