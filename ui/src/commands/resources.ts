// URLs of the host that the browser loads by itself (document images): the active transport
// adds what authorises them, so views never handle the token.
import { getTransport } from "./transport";

export function hostResourceUrl(url: string): string {
  const transport = getTransport();
  return transport?.resourceUrl ? transport.resourceUrl(url) : url;
}
