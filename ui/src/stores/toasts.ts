// Short notices at the bottom of the window: what an export or a shell action did.
import { writable } from "svelte/store";

export interface Toast {
  id: number;
  text: string;
  kind: "ok" | "error";
}

export const TOAST_MS = 3500;
export const toasts = writable<Toast[]>([]);
let nextId = 1;

export function showToast(text: string, kind: Toast["kind"] = "ok", ms = TOAST_MS): void {
  const id = nextId++;
  // At most three at once: the oldest gives way.
  toasts.update((list) => [...list.slice(-2), { id, text, kind }]);
  setTimeout(() => dismissToast(id), ms);
}

export function dismissToast(id: number): void {
  toasts.update((list) => list.filter((t) => t.id !== id));
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
