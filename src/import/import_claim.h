#pragma once
// The claim on the import definitions (the server's IMPFDT folder) for as long as the object
// lives: BeginImportDefEdit when made (a refusal, as when another workstation holds it, has
// been shown by the operation and the claim is not held), EndImportDefEdit when it goes.

namespace orv {

class TImportDefClaim {
 public:
  TImportDefClaim();
  ~TImportDefClaim();
  TImportDefClaim(const TImportDefClaim&) = delete;
  TImportDefClaim& operator=(const TImportDefClaim&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace orv
