// Picks how the page reaches its host, once, before the page starts: the WebKit message
// handler of the desktop host, the token of quiren-web in the page's address, or nothing (the
// page then runs on its built-in sample).
import { setTransport, type Transport } from "./transport";
import { createDesktopTransport, desktopHandler } from "./transport-desktop";
import { createWebTransport, webToken } from "./transport-web";

export function pickTransport(): Transport | null {
  const handler = desktopHandler();
  if (handler) return createDesktopTransport(handler);
  const token = webToken();
  if (token) return createWebTransport(token);
  return null;
}

export function installTransport(): Transport | null {
  const transport = pickTransport();
  setTransport(transport);
  // Lets the desktop smoke test and the browser tests see which transport the page chose.
  (window as unknown as { __quirenTransport?: string | null }).__quirenTransport = transport
    ? transport.kind
    : null;
  return transport;
}
