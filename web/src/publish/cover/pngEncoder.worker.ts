// Encodes a painted picture as a PNG file off the page's thread: each
// message is a bitmap of the picture under an id, each answer the file's
// bytes under the same id, or the error the encoder met.

export interface PngRequest {
  id: number;
  bitmap: ImageBitmap;
}

export interface PngAnswer {
  id: number;
  bytes?: Uint8Array;
  error?: string;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PngRequest>) => void) | null;
  postMessage(message: PngAnswer, transfer: Transferable[]): void;
};

scope.onmessage = async ({ data: { id, bitmap } }) => {
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("no 2D context");
    ctx.drawImage(bitmap, 0, 0);
    bitmap.close();
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
    scope.postMessage({ id, bytes }, [bytes.buffer]);
  } catch (error) {
    scope.postMessage({ id, error: String(error) }, []);
  }
};
